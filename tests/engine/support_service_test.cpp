/*
 * Tests a simulated support service by speaking HTTP to it over loopback TCP sockets. rawAnswer
 * sends bytes exactly as given and reads until the server closes the connection. request builds a
 * GET or POST on top of it and splits the reply into a status and a body. port finds the socket
 * from the service's address. Each test starts its own service and asserts both on the wire
 * answers and on the counters the service keeps for posts it accepted.
 */
#include "engine/LogPackage.h"
#include "engine/SimulatedSupportService.h"
#include "platform/foundation/Value.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A property-list dictionary with a single "comment" key: the well-formed feedback body that the
// cases below expect to be answered with 200.
std::string feedback() {
    platform::Value dictionary{platform::Value::Dictionary{}};
    dictionary.setObject("comment", "The call dropped");
    return dictionary.toPropertyList();
}

// What the server answers to `request` sent as is on a socket of its own.
std::string rawAnswer(int port, const std::string& request) {
    // The answer is gathered until the peer closes or an error occurs. A failed connect or send
    // leaves it empty. MSG_NOSIGNAL makes a peer that closes early fail the send instead of
    // raising SIGPIPE in the test process.
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    std::string answer;
    if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::send(client, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
        char buffer[4096];
        for (ssize_t got; (got = ::recv(client, buffer, sizeof buffer, 0)) > 0;)
            answer.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(client);
    return answer;
}

int port(const SimulatedSupportService& service) {
    const std::string address = service.address();
    return std::stoi(address.substr(address.rfind(':') + 1));
}

struct Answer {
    int status = 0;
    std::string body;
};

// A request to the service (a post when there is a body) and its answer.
Answer request(const SimulatedSupportService& service, const std::string& path,
               const std::optional<std::string>& body) {
    // With a body, the request is a POST carrying a Content-Length of the body's byte count, then
    // the blank line and the body. Without one, it is a GET ending at the blank line.
    const std::string head = (body ? "POST " : "GET ") + path + " HTTP/1.1\r\nHost: test\r\n";
    const std::string text =
        rawAnswer(port(service), body ? head + "Content-Length: " + std::to_string(body->size()) +
                                            "\r\n\r\n" + *body
                                      : head + "\r\n");
    Answer answer;
    // rfind at position 0 is a starts-with test. atoi then reads the code after the nine-character
    // prefix, e.g. 404 from "HTTP/1.1 404 Not Found". A reply without that prefix leaves the
    // status at 0.
    if (text.rfind("HTTP/1.1 ", 0) == 0)
        answer.status = std::atoi(text.c_str() + 9);
    if (const auto end = text.find("\r\n\r\n"); end != std::string::npos)
        answer.body = text.substr(end + 4);
    return answer;
}

} // namespace

TEST(SupportServiceTest, TakesLogsAndFeedbackAndRefusesWhatItCannotRead) {
    SimulatedSupportService service;
    ASSERT_TRUE(service.start());
    const auto log = gzipped("a log line\n");
    ASSERT_TRUE(log);

    struct Case {
        const char* path;
        std::optional<std::string> body;
        int status;
    };
    // Gzipped logs are accepted on both log paths. Plain text, and a plist whose root is an array
    // rather than a dictionary, get 400. An unknown path gets 404, and so does a bodyless GET to
    // /logs.
    const Case cases[] = {
        {"/logs", *log, 200},
        {"/logs/file", *log, 200},
        {"/feedback", feedback(), 200},
        {"/logs", std::string("plain text"), 400},
        {"/feedback", std::string("<plist><array/></plist>"), 400},
        {"/elsewhere", *log, 404},
        {"/logs", std::nullopt, 404}, // not a post
    };
    for (const Case& c : cases) {
        EXPECT_EQ(request(service, c.path, c.body).status, c.status) << c.path;
    }
    // Only the accepted posts count, one per path; the refused ones add nothing. lastSize is the
    // byte size of the compressed upload.
    EXPECT_EQ(service.received("/logs"), 1);
    EXPECT_EQ(service.received("/logs/file"), 1);
    EXPECT_EQ(service.received("/feedback"), 1);
    EXPECT_EQ(service.lastSize("/logs"), log->size());
}

TEST(SupportServiceTest, EachTakenPostGetsAReferenceOfItsOwn) {
    SimulatedSupportService service;
    ASSERT_TRUE(service.start());
    std::string references[2];
    for (std::string& reference : references) {
        const Answer result = request(service, "/feedback", feedback());
        ASSERT_EQ(result.status, 200);
        const auto answer = platform::Value::fromPropertyList(result.body);
        ASSERT_TRUE(answer && answer->isDictionary());
        EXPECT_EQ(answer->objectForKey("result").stringValue(), "ok");
        reference = answer->objectForKey("reference").stringValue();
        EXPECT_EQ(reference.rfind("LQ-", 0), 0u) << reference;
    }
    EXPECT_NE(references[0], references[1]);
}

TEST(SupportServiceTest, ANonsenseServiceAnswersWhatNoClientCanRead) {
    SimulatedSupportService service;
    ASSERT_TRUE(service.start());
    service.setBehaviour(SimulatedSupportService::Behaviour::nonsense);
    const Answer result = request(service, "/feedback", feedback());
    EXPECT_EQ(result.status, 200);
    EXPECT_FALSE(platform::Value::fromPropertyList(result.body));
    EXPECT_EQ(service.received("/feedback"), 0);
}

TEST(SupportServiceTest, APostAnnouncedTooLargeIsRefusedBeforeItsBodyComes) {
    SimulatedSupportService service;
    ASSERT_TRUE(service.start());
    // A large decimal, the largest 64-bit unsigned value, and one too long for 64 bits. No body
    // follows, so a 413 can only come from the header alone.
    for (const char* length : {"200000000", "18446744073709551615", "99999999999999999999999"}) {
        const std::string answer =
            rawAnswer(port(service), std::string("POST /logs HTTP/1.1\r\nHost: x\r\n"
                                                 "Content-Length: ") +
                                         length + "\r\n\r\n");
        EXPECT_EQ(answer.rfind("HTTP/1.1 413 ", 0), 0u) << length << ": " << answer;
    }
    EXPECT_EQ(service.received("/logs"), 0);
}

TEST(SupportServiceTest, AClientThatWaitsBeforeSendingItsBodyIsToldToGoOn) {
    SimulatedSupportService service;
    ASSERT_TRUE(service.start());
    const std::string answer =
        rawAnswer(port(service), "POST /elsewhere HTTP/1.1\r\nExpect: 100-continue\r\n"
                                 "Content-Length: 2\r\n\r\nab");
    // The interim 100 Continue must come first on the same connection, then the final 404 for the
    // unknown path.
    EXPECT_EQ(answer.rfind("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 404 ", 0), 0u) << answer;
}
