#pragma once

#include <string>

// What came back over HTTP from one of the services the engine talks to through a road the
// program gives it (the hosted service, the support service): whether the service was reached,
// whether it took too long, the HTTP status (0 without an answer) and the body.
struct ServiceHTTPResponse {
    bool reached = false;
    bool timedOut = false;
    long status = 0;
    std::string body;
};
