#pragma once

#include "engine/SimulatedAnswering.h"
#include "platform/foundation/LoopbackHTTPServer.h"

#include <cstddef>
#include <map>
#include <mutex>
#include <string>

// The maker's support service as the demo has it: a handler on the program's loopback HTTP
// server that takes posted diagnostic logs ("/logs", "/logs/file") and feedback
// ("/feedback") and answers each with an XML property-list dictionary: "result"
// "ok" and a "reference" to quote to support. A log must be a gzip stream, feedback a
// property-list dictionary; anything else is refused with 400. The demo starts one inside the
// program; the bench starts its own.
class SimulatedSupportService {
public:
    // How the service answers: as it should, only after `slowSeconds`, or with nonsense.
    using Behaviour = SimulatedAnswering::Behaviour;

    SimulatedSupportService();
    ~SimulatedSupportService();
    SimulatedSupportService(const SimulatedSupportService&) = delete;
    SimulatedSupportService& operator=(const SimulatedSupportService&) = delete;

    // Starts listening on a free loopback port; false when no socket could be had.
    bool start();
    void stop();
    bool running() const { return server_.running(); }
    // "http://127.0.0.1:<port>", or "" when not running.
    std::string address() const;
    void setBehaviour(Behaviour behaviour, double slowSeconds = 0);

    // Posts taken, by path, and the bytes of the last one.
    int received(const std::string& path) const;
    std::size_t lastSize(const std::string& path) const;

    // The one the demo runs inside the program, started on first use.
    static SimulatedSupportService& demo();

private:
    platform::LoopbackHTTPServer::Response
    serve(const platform::LoopbackHTTPServer::Request& request);

    mutable std::mutex mutex_;
    std::map<std::string, int> received_;
    std::map<std::string, std::size_t> sizes_;
    SimulatedAnswering answering_;
    int nextReference_ = 10417;
    // Last, so that it stops (and its connections end) before what they use goes.
    platform::LoopbackHTTPServer server_;
};
