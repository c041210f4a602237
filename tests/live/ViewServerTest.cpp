// The live view's server with real clients (Boost.Beast's, as a browser speaks): files, frames
// latest first, and the clients it drops; the ws hand source's messages into poses.
#include "live/ViewServer.h"

#include "import/RecordingFormats.h"
#include "live/WsHands.h"
#include "platform/base/Errors.h"
#include "platform/hands/HandModel.h"
#include "TestSupport.h"
#include "WsTestClient.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <thread>

namespace sonotouch {
namespace {

using namespace std::chrono_literals;
using namespace test::ws;

// Limits low enough for a test to pass them quickly: the misbehaving clients below send about 2000
// bytes against 1024, 40 messages against 20 a second, and open 6 connections against 4.
ViewServer::Options SmallLimits() {
    ViewServer::Options o;
    o.files = {{"/", "text/html", "<p>page</p>"}, {"/a.js", "text/javascript", "let a;"}};
    o.maxMessageBytes = 1024;
    o.maxMessagesPerSecond = 20;
    o.maxConnections = 4;
    o.idleTimeout = 2000ms;
    return o;
}

// A target is matched against the list of files without its query, so "/a.js?v=1" finds "/a.js". A
// path that climbs out of the root is simply not on the list and gets the same 404 as an unknown
// name.
TEST(ViewServer, ServesItsFilesOnLocalhostAndNothingElse) {
    ViewServer server(SmallLimits());
    EXPECT_EQ(server.url(), "http://127.0.0.1:" + std::to_string(server.port()) + "/");
    struct Case {
        const char* target;
        int status;
        std::string body;
    } cases[] = {
        {"/", 200, "<p>page</p>"},
        {"/a.js?v=1", 200, "let a;"},
        {"/b.js", 404, "not found\n"},
        {"/../etc/passwd", 404, "not found\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(Get(server.port(), c.target), std::make_pair(c.status, c.body));
    }
    // Adds a file while the server is running. The check polls, so the file need not be there the
    // moment Serve returns.
    server.Serve({"/scene.glb", "model/gltf-binary", "glTF"});
    EXPECT_TRUE(Eventually([&] { return Get(server.port(), "/scene.glb").first == 200; })) << "a file served once the scene is open";
}

TEST(ViewServer, AClientGetsTheLatestFrameAndNeverAnOlderOne) {
    ViewServer server(SmallLimits());
    Client client(server.port());
    // The client's handshake can end before the server reports a watcher, so this is polled before
    // the first frame goes out.
    ASSERT_TRUE(Eventually([&] { return server.watched(); }));
    // Far faster than the server sends: frames are skipped, never reordered, the last arrives.
    for (int i = 1; i <= 2000; ++i) server.Publish(std::to_string(i));
    int last = 0;
    // Ends only with frame 2000: if the server lost the last one, Read would give up after its 5
    // seconds and the assertion would stop the test instead of letting it hang.
    while (last < 2000) {
        const auto m = client.Read();
        ASSERT_TRUE(m) << "after frame " << last;
        const int n = std::stoi(*m);
        // Strictly greater, so a frame sent twice fails just as an older one does; gaps are
        // allowed.
        EXPECT_GT(n, last);
        last = n;
    }
    // Each Publish counts either as published or as skipped, never as both or neither.
    EXPECT_EQ(server.published() + server.skipped(), 2000);
    EXPECT_LT(server.framesSent(), 2000) << "a client slower than the frames gets the latest";
}

// Each case has a server of its own, so its counters start at zero and just the cause named in
// `counted` may rise. The server must then still serve a well-behaved client, and its JSON record
// must agree with the counters.
TEST(ViewServer, MisbehavingClientsAreDroppedAndCountedAndOthersGoOn) {
    struct Case {
        const char* name;
        std::function<void(int port)> misbehave;
        const char* counted;
    } cases[] = {
        {"a binary message", [](int port) { Client c(port); c.Send("{}", true); EXPECT_TRUE(c.Closed()); }, "malformed"},
        {"not JSON", [](int port) { Client c(port); c.Send("hello"); EXPECT_TRUE(c.Closed()); }, "malformed"},
        {"JSON but not an object", [](int port) { Client c(port); c.Send("[{}]"); EXPECT_TRUE(c.Closed()); }, "malformed"},
        {"a message over the limit", [](int port) { Client c(port); c.Send("[" + std::string(2000, ' ') + "]"); EXPECT_TRUE(c.Closed()); }, "huge"},
        {"too many messages", [](int port) {
             Client c(port);
             // Twice the limit for one second. The server may close partway through, which Send
             // tolerates by ignoring write errors; Closed then reads until the end of the
             // connection.
             for (int i = 0; i < 40; ++i) c.Send("{}");
             EXPECT_TRUE(c.Closed());
         }, "flood"},
        {"a request head over the limit", [](int port) { EXPECT_EQ(Get(port, "/", "X-Big: " + std::string(9000, 'x') + "\r\n").first, 0); }, "huge"},
        {"not HTTP", [](int port) {
             // A bare socket, as Client would open with a valid HTTP upgrade. The blank line at
             // the end completes the request head, so the server has no reason to wait for more.
             asio::io_context io;
             tcp::socket s(io);
             asio::connect(s, tcp::resolver(io).resolve("127.0.0.1", std::to_string(port)));
             asio::write(s, asio::buffer(std::string("\x16\x03\x01 hello\r\n\r\n")));
             char b[16];
             beast::error_code ec;
             // Blocks until the server answers or closes. Even one byte of an answer would leave
             // `ec` empty and fail the check.
             s.read_some(asio::buffer(b), ec);
             EXPECT_TRUE(ec) << "closed";
         }, "malformed"},
        {"many connections at once", [](int port) {
             // Held open without a request: the limit is 4 at once.
             asio::io_context io;
             // Keeps the sockets open together; they close when the lambda returns.
             std::vector<tcp::socket> held;
             for (int i = 0; i < 6; ++i) {
                 held.emplace_back(io);
                 // Connecting can succeed beyond the limit too, as the system completes a TCP
                 // connection before the server accepts it. The refusal therefore shows in the
                 // server's count, not here.
                 asio::connect(held.back(), tcp::resolver(io).resolve("127.0.0.1", std::to_string(port)));
             }
             // Gives the server time to see all six while they are still held: with 4 allowed,
             // some must be turned away.
             std::this_thread::sleep_for(200ms);
         }, "connections"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewServer server(SmallLimits());
        c.misbehave(server.port());
        ASSERT_TRUE(Eventually([&] { return server.drops().Total() > 0; }));
        // Taken before the good client connects, so the record further down is compared with what
        // the misbehaving client caused.
        const std::map<std::string, long long> counts = {{"malformed", server.drops().malformed.load()},
                                                         {"huge", server.drops().huge.load()},
                                                         {"flood", server.drops().flood.load()},
                                                         {"connections", server.drops().connections.load()}};
        // Checks both ways: the expected cause is above zero and the other three are exactly zero.
        for (const auto& [cause, n] : counts) EXPECT_EQ(n > 0, cause == c.counted) << cause << ": " << n;
        // The server goes on: a new client gets frames.
        ASSERT_TRUE(Eventually([&] { return server.drops().connections.load() == 0 || Get(server.port(), "/").first == 200; }));
        // The constructor throws when the connection or its handshake fails, hence the wait above,
        // after refused connections, until a plain GET is answered with 200.
        Client good(server.port());
        ASSERT_TRUE(Eventually([&] { return server.watched(); }));
        server.Publish("{\"frame\":7}");
        EXPECT_EQ(good.Read(), "{\"frame\":7}");
        const auto record = nlohmann::json::parse(server.RecordJson());
        EXPECT_EQ(record["dropped"][c.counted], counts.at(c.counted));
    }
}

// `first` holds its port for the whole test, so the constructor of `second` must throw; getting
// past it is the failure. The message is compared whole, with the option's name, the address and
// the system's own reason.
TEST(ViewServer, APortInUseIsBadInput) {
    ViewServer first(SmallLimits());
    ViewServer::Options o = SmallLimits();
    o.port = first.port();
    try {
        ViewServer second(o);
        ADD_FAILURE() << "no error";
    } catch (const InputError& e) {
        EXPECT_EQ(std::string(e.what()), "--view: cannot listen on 127.0.0.1:" + std::to_string(first.port()) + ": Address already in use");
    }
}

// A round trip: PlaceHand makes all the bones, WebXrJoints turns them into 25 joints with z
// negated, and the source has to turn them back. Bones 1 and 2 are not among the joints sent, so
// those must be rebuilt from the others.
TEST(WsHands, JointsBecomeTheHandTheyWereTakenFrom) {
    const BonePositions left = PlaceHand(0, {-0.2f, 1.1f, 0.3f}, {20, 30, 0}, 0.4f);
    const BonePositions right = PlaceHand(1, {0.2f, 1.0f, 0.3f}, {-10, -40, 10}, 0.1f);
    WsHands hands({});
    EXPECT_EQ(hands.Handle(HandsMessage(100.0, WebXrJoints(left), WebXrJoints(right))), ViewMessage::Taken);
    FrameInput in;
    hands.Take(0, 0.0, 90, in);
    for (std::size_t side = 0; side < 2; ++side) {
        SCOPED_TRACE(side);
        const BonePositions& want = side == 0 ? left : right;
        ASSERT_TRUE(in.hands[side].initialised);
        EXPECT_TRUE(in.hands[side].confident);
        // Every bone, the made-up forearm stub and thumb base included, as the import makes them.
        for (std::size_t b = 0; b < kBoneCount; ++b) test::ExpectVecNear(in.hands[side].bones[b], want[b], 1e-5f);
    }
    // A hand given as null is out of view; one left out of a message stays as it was.
    hands.Handle(nlohmann::json{{"type", "hands"}, {"t", 100.1}, {"left", nullptr}}.dump());
    // The message above is built by hand because HandsMessage writes both hands, null for a right
    // one not given, and null would take that hand out of view. Here the "right" key is absent
    // altogether.
    hands.Take(1, 1 / 90.0, 90, in);
    EXPECT_FALSE(in.hands[0].initialised);
    EXPECT_TRUE(in.hands[1].initialised);
}

// One source gets all the messages in the order listed, so the times matter: a message refused for
// its hand at 13.0 still makes 12.5 and a second 13.0 out of order.
TEST(WsHands, BadMessagesAreDroppedAndCounted) {
    const BonePositions hand = PlaceHand(0, {-0.2f, 1.1f, 0.3f}, {0, 0, 0}, 0.2f);
    nlohmann::json short_ = WebXrJoints(hand);
    // A joint is 8 numbers: position, orientation and radius. Removing the last 8 of 200 leaves
    // 192, which is 24 whole joints.
    short_.erase(short_.end() - 8, short_.end());
    nlohmann::json huge = WebXrJoints(hand);
    // A finite double, so it passes through JSON as a number and only overflows as a float, whose
    // largest value is about 3.4e38. Index 5 belongs to the first joint's orientation, so the
    // check reaches beyond positions.
    huge[5] = 1e39; // beyond a float
    nlohmann::json text = WebXrJoints(hand);
    text[3] = "0";
    struct Case {
        const char* name;
        std::string message;
        ViewMessage verdict;
        const char* counted; // nullptr: taken
    } cases[] = {
        {"a good one", HandsMessage(10.0, WebXrJoints(hand)), ViewMessage::Taken, nullptr},
        // Each message's time counts, its hands taken or not: the rest come later.
        {"not JSON", "hands", ViewMessage::Malformed, "malformed"},
        {"no type", R"({"t": 11})", ViewMessage::Malformed, "malformed"},
        {"no time", R"({"type": "hands", "left": null})", ViewMessage::Malformed, "malformed"},
        {"a hand not a list", R"({"type": "hands", "t": 11, "left": {}})", ViewMessage::Malformed, "malformed"},
        {"a joint number as text", HandsMessage(11.0, text), ViewMessage::Malformed, "malformed"},
        {"24 joints", HandsMessage(11.0, short_), ViewMessage::Taken, "jointCount"},
        {"a number beyond a float", HandsMessage(12.0, huge), ViewMessage::Taken, "nonFinite"},
        {"millimetres", HandsMessage(13.0, WebXrJoints(hand, 1000.0)), ViewMessage::Taken, "implausible"},
        {"before the last", HandsMessage(12.5, WebXrJoints(hand)), ViewMessage::Taken, "outOfOrder"},
        {"at the last one's time", HandsMessage(13.0, WebXrJoints(hand)), ViewMessage::Taken, "outOfOrder"},
        {"another type", R"({"type": "hello"})", ViewMessage::Taken, nullptr},
    };
    WsHands hands({});
    // Causes start at zero here so that one that should not have risen is compared too. At the end
    // malformed stands at 5, outOfOrder at 2 and the other three at 1.
    std::map<std::string, long long> expected = {{"malformed", 0}, {"jointCount", 0}, {"nonFinite", 0}, {"implausible", 0}, {"outOfOrder", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The verdict is about the message, not the hand: Taken with a cause counted means a
        // well-formed message whose hand was dropped.
        EXPECT_EQ(hands.Handle(c.message), c.verdict);
        if (c.counted != nullptr) ++expected[c.counted];
    }
    const auto record = nlohmann::json::parse(hands.RecordJson());
    for (const auto& [cause, n] : expected) EXPECT_EQ(record["dropped"][cause], n) << cause;
    // The good hand stands: nothing dropped replaced it.
    FrameInput in;
    // Still the hand from time 10.0. Had the one in millimetres got through, this bone would be a
    // thousand times too far out.
    hands.Take(0, 0.0, 90, in);
    ASSERT_TRUE(in.hands[0].initialised);
    test::ExpectVecNear(in.hands[0].bones[20], hand[20], 1e-5f);
}

// The first Take has to come within 30 ms of the message to find the hand confident. The second
// passes the same time, 0.0, so it is the real 60 ms of silence that use up the timeout.
TEST(WsHands, ASilentHandTurnsNotConfidentAfterTheTimeout) {
    WsHands::Options o;
    o.timeout = 30ms;
    WsHands hands(o);
    hands.Handle(HandsMessage(1.0, WebXrJoints(PlaceHand(0, {-0.2f, 1.1f, 0.3f}, {0, 0, 0}, 0.0f))));
    FrameInput in;
    hands.Take(0, 0.0, 90, in);
    EXPECT_TRUE(in.hands[0].confident);
    std::this_thread::sleep_for(60ms);
    hands.Take(1, 0.0, 90, in);
    EXPECT_TRUE(in.hands[0].initialised) << "its bones held";
    EXPECT_FALSE(in.hands[0].confident);
}

} // namespace
} // namespace sonotouch
