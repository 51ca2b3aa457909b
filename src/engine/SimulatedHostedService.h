#pragma once

#include "engine/SimulatedAnswering.h"
#include "platform/foundation/LoopbackHTTPServer.h"
#include "platform/foundation/Value.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The hosted service as the demo has it: a small HTTP server on the loopback interface, on a
// thread of its own, that signs users up by phone number (calling the number with a code),
// signs them in, and recovers or resets their passwords. Each request carries an XML
// property-list dictionary to the operation's path (a GET's query parameter "request", or a
// POST's body); each answer is one too, with "result" (and "code" when the service refuses). The codes the service "calls" users with are kept
// for tests (codeSentTo) and told to the program's log. The demo starts one inside the program;
// tests start their own.
class SimulatedHostedService {
public:
    // How the service answers: as it should, only after `slowSeconds`, or with nonsense.
    using Behaviour = SimulatedAnswering::Behaviour;

    // `accounts`: an array of dictionaries with "number", "email", "password" and, for an
    // account whose e-mail address is not validated yet, "validated" false.
    explicit SimulatedHostedService(const platform::Value& accounts = {});
    ~SimulatedHostedService();
    SimulatedHostedService(const SimulatedHostedService&) = delete;
    SimulatedHostedService& operator=(const SimulatedHostedService&) = delete;

    // Starts listening on a free loopback port; false when no socket could be had.
    bool start();
    void stop();
    bool running() const;
    // "http://127.0.0.1:<port>", or "" when not running.
    std::string address() const;

    void setBehaviour(Behaviour behaviour, double slowSeconds = 0);
    // The last code the service called the number with (sign-up or password reset), or "".
    std::string codeSentTo(const std::string& number) const;
    // Requests answered, by path.
    int requests(const std::string& path) const;
    // The request lines received so far ("POST /signin"), in order: what a server's access
    // log keeps.
    std::vector<std::string> requestLines() const;
    // The e-mail addresses invited so far, in order.
    std::vector<std::string> invitationsSent() const;
    // Whether an account has the number and password (after a reset, the new one).
    bool hasAccount(const std::string& number, const std::string& password = {}) const;

    // The one the demo runs inside the program, started on first use; its codes go to the log.
    static SimulatedHostedService& demo(const platform::Value& accounts);

private:
    struct Account {
        std::string number;
        std::string email;
        std::string password;
        std::string firstName;
        std::string lastName;
        bool validated = true;
        bool confirmed = true;
    };

    platform::LoopbackHTTPServer::Response serve(const platform::LoopbackHTTPServer::Request& request);
    platform::Value answer(const std::string& path, const platform::Value& request);
    std::string newCode();
    platform::Value matchFriends(const platform::Value& request);
    platform::Value invite(const platform::Value& request);
    Account* accountByNumber(const std::string& number);
    Account* accountByLogin(const std::string& login);
    void tell(const std::string& line) const;

    mutable std::mutex mutex_;
    std::map<std::string, Account> accounts_; // by number
    std::map<std::string, std::string> codes_; // by number
    std::map<std::string, int> asked_;
    std::vector<std::string> requestLines_;
    std::vector<std::string> invited_;
    SimulatedAnswering answering_;
    unsigned codeSeed_ = 4817;
    bool logCodes_ = false;
    // Declared last, so destroyed first: its threads end before what they read goes.
    platform::LoopbackHTTPServer server_{
        [this](const platform::LoopbackHTTPServer::Request& request) { return serve(request); }};
};
