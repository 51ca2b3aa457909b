#pragma once

class EngineContext;

// From the engine's start until its session's accounts were added (the session comes up on a
// later pass, after the interface heard of the start), the phone status reads enabling: the
// accounts the session brings are on their way, not missing or disabled.
void setSessionComing(const EngineContext& context, bool coming);
bool sessionComing(const EngineContext& context);
