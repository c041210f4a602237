// The OSC hand source's bounds per frame, with no session around it: what one frame's Take
// gets when packets come far faster than frames.
#include "live/OscHands.h"

#include "live/Osc.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace sonotouch {
namespace {

using namespace std::chrono_literals;

/// One source on a port of its own, and a socket that sends to it.
class OscHandsBounds : public ::testing::Test {
protected:
    void Open(int fps) {
        OscHands::Options o;
        o.listen = {"127.0.0.1", 0};
        o.fps = fps;
        m_hands.emplace(o);
        m_to.emplace(UdpSocket::SendTo({"127.0.0.1", m_hands->port()}, "test"));
    }
    /// `n` packets of one message each; then waits until the receiver has dealt with every
    /// packet it read (the loopback may lose some under load: the counts say what came).
    void Send(const std::vector<std::uint8_t>& packet, int n) {
        const long long want = m_hands->packets() + n;
        for (int i = 0; i < n; ++i) m_to->Send(packet);
        const auto until = std::chrono::steady_clock::now() + 3s;
        while (std::chrono::steady_clock::now() < until) {
            const long long read = m_hands->packets();
            if (read == want && Handled() == read) return;
            std::this_thread::sleep_for(1ms);
        }
    }
    /// Packets the receiver dealt with, as each of these holds one message.
    long long Handled() const { return m_hands->handMessages() + m_hands->keyMessages() + m_hands->drops().Total(); }
    FrameInput Take() {
        FrameInput in;
        m_hands->Take(0, 0.0, 90, in);
        return in;
    }

    std::optional<OscHands> m_hands;
    std::optional<UdpSocket> m_to;
};

std::vector<std::uint8_t> OutOfView() {
    OscWriter w;
    w.Message(kOscHandAddress[0]).Int(0).Float(0.0f);
    return {w.packet().begin(), w.packet().end()};
}

TEST_F(OscHandsBounds, PacketsBeyondAFramesShareAreABurstUntilTheNextFrame) {
    struct Case {
        const char* name;
        int fps;
        long long perFrame; // 64, or 4000 a second's share of one frame when that is more
    };
    const Case cases[] = {{"90 fps", 90, 64}, {"30 fps", 30, 134}, {"100 fps", 100, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.fps);
        Send(OutOfView(), static_cast<int>(c.perFrame) + 50);
        const long long read = m_hands->packets();
        ASSERT_GT(read, c.perFrame) << "the burst reached the receiver";
        EXPECT_EQ(m_hands->handMessages(), c.perFrame);
        EXPECT_EQ(m_hands->drops().burst.load(), read - c.perFrame);
        // The next frame's share is whole again.
        Take();
        Send(OutOfView(), 10);
        EXPECT_EQ(m_hands->handMessages(), c.perFrame + m_hands->packets() - read);
        EXPECT_EQ(m_hands->drops().burst.load(), read - c.perFrame);
        EXPECT_EQ(m_hands->drops().Total(), m_hands->drops().burst.load()) << "nothing else was dropped";
    }
}

TEST_F(OscHandsBounds, KeysBeyondSixteenAFrameAreABurst) {
    Open(90);
    OscWriter w;
    w.Message(kOscKeyAddress).String("a");
    const std::vector<std::uint8_t> key(w.packet().begin(), w.packet().end());
    Send(key, 20);
    const long long read = m_hands->packets();
    ASSERT_GT(read, 16);
    EXPECT_EQ(m_hands->keyMessages(), 16);
    EXPECT_EQ(m_hands->drops().burst.load(), read - 16);
    EXPECT_EQ(Take().keys, std::vector<std::string>(16, "a"));
    EXPECT_TRUE(Take().keys.empty()) << "taken once";
}

} // namespace
} // namespace sonotouch
