/*
 * Checks DirectSound buffers by writing known patterns into them, playing them and comparing the
 * mixed samples with values worked out by hand. Playback moves on by exactly the frames a test
 * renders, so play cursors, notifications and log output can be checked to the frame between two
 * render calls. Rendered output is interleaved stereo: frame k has its left sample at index 2k and
 * its right one at 2k + 1. Playing buffers are summed, so a test stops one voice before it
 * measures another. Cursors, lock offsets and notification offsets are in bytes, while render
 * lengths are in frames.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "platform/core/Sync.h"
#include "platform/sound/tests/SoundTestFixture.h"

namespace {
// Adds event handles to the pull fixture. Tests take handles from NewEvent, attach them to buffer
// positions and poll them with Signaled after rendering; the handles stay open until TearDown.
class SoundBuffer : public PullDevice {
protected:
    // Owns each handle that NewEvent returns; a test must not close one itself, or TearDown would
    // close it twice.
    std::vector<HANDLE> events;
    // The events are auto-reset and start unsignaled, so a successful wait consumes the signal,
    // and several signals before one wait count as one.
    HANDLE NewEvent()
    {
        events.push_back(CreateEvent(nullptr, FALSE, FALSE, nullptr));
        return events.back();
    }
    // The base teardown runs first, so the handles are still valid while it does its work; they
    // are closed only afterwards.
    void TearDown() override
    {
        PullDevice::TearDown();
        for (HANDLE h : events)
            CloseHandle(h);
    }
    // Polls with a zero timeout and never blocks. A true result also resets the event, so asking
    // twice about one notification gives true, then false.
    static bool Signaled(HANDLE h) { return WaitForSingleObject(h, 0) == WAIT_OBJECT_0; }
};

// A stream client: a looping buffer of four segments, each refilled with the next frames of a
// counting pattern when its end notification fires, while renders of uneven sizes run.
TEST_F(SoundBuffer, StreamedCountingPatternComesOutWholeAndInOrder)
{
    // A stereo 16-bit frame takes 4 bytes, so a segment is 1764 bytes and the whole buffer 7056
    // bytes, or 1764 frames.
    const DWORD segFrames = 441, segBytes = segFrames * 4, segments = 4;
    IDirectSoundBuffer8* b =
        Make(DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_CTRLVOLUME,
             segBytes * segments, PcmFormat(2, 44100, 16));
    auto* notify = Query<IDirectSoundNotify8>(b, IID_IDirectSoundNotify8);
    DSBPOSITIONNOTIFY pos[segments];
    // Each notification sits on the last byte of its segment: 1763, 3527, 5291 and 7055. It fires
    // once the segment's last frame has been mixed, when the segment may be overwritten.
    for (DWORD i = 0; i < segments; i++)
        pos[i] = {(i + 1) * segBytes - 1, NewEvent()};
    ASSERT_EQ(notify->SetNotificationPositions(segments, pos), DS_OK);

    DWORD written = 0; // frames of the pattern handed to the buffer
    // Writes the next 441 frames of the count into one segment. The left channel holds the frame
    // number and the right its complement, so a lost, repeated or swapped sample shows up. The
    // count ends below 32768, so the cast to 16 bits loses nothing.
    auto fill = [&](DWORD segment) {
        std::vector<int16_t> seg(segFrames * 2);
        for (DWORD i = 0; i < segFrames; i++, written++) {
            seg[i * 2] = int16_t(written);
            seg[i * 2 + 1] = int16_t(~written);
        }
        Write(b, segment * segBytes, seg.data(), segBytes);
    };
    // All four segments are filled before Play, so the first render already finds valid data.
    for (DWORD i = 0; i < segments; i++)
        fill(i);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);

    // The sizes mix renders shorter than, equal to and longer than a segment. The largest, 1000
    // frames, must stay below the 1323 frames of the three full segments that are ready at the
    // least after refilling; a longer render could run into old data.
    const UINT sizes[] = {100, 333, 441, 1000, 7, 882, 1};
    std::vector<int16_t> out;
    DWORD handled = 0;
    for (size_t r = 0; out.size() / 2 < 40 * segFrames; r++) {
        std::vector<int16_t> part = Render(sizes[r % std::size(sizes)]);
        out.insert(out.end(), part.begin(), part.end());
        // Events are polled in playing order and the loop ends at the first one not signaled. One
        // render can pass several segment ends, hence a loop and not a single test. The segment
        // just played is refilled with the frames that follow the newest ones in the buffer.
        while (Signaled(pos[handled % segments].hEventNotify))
            fill(handled++ % segments);
    }
    for (DWORD k = 0; k < out.size() / 2; k++) {
        ASSERT_EQ(out[k * 2], int16_t(k)) << "frame " << k;
        ASSERT_EQ(out[k * 2 + 1], int16_t(~k)) << "frame " << k;
    }
    DWORD play = 0, write = 0;
    ASSERT_EQ(b->GetCurrentPosition(&play, &write), DS_OK);
    // The seven sizes add up to 2764 frames, and the loop ends after 18458 frames. 18458 modulo
    // 1764 is 818, so the play cursor stands at byte 3272.
    EXPECT_EQ(play, DWORD(out.size() / 2 % (segFrames * segments)) * 4);
    EXPECT_EQ(write, play); // nothing reads ahead in pull mode
    EXPECT_EQ(Status(b), DWORD(DSBSTATUS_PLAYING | DSBSTATUS_LOOPING));
}

TEST_F(SoundBuffer, NotificationsFireInOrderAtTheirPositions)
{
    // 1000 mono 16-bit frames make 2000 bytes, so the valid offsets are 0 to 1999.
    IDirectSoundBuffer8* b =
        MonoPattern(DSBCAPS_CTRLPOSITIONNOTIFY, 1000, [](DWORD k) { return k; });
    auto* notify = Query<IDirectSoundNotify8>(b, IID_IDirectSoundNotify8);
    // Given out of order; the stop event apart.
    DSBPOSITIONNOTIFY pos[] = {{1999, NewEvent()},
                               {0, NewEvent()},
                               {1200, NewEvent()},
                               {500, NewEvent()},
                               {DSBPN_OFFSETSTOP, NewEvent()}};
    ASSERT_EQ(notify->SetNotificationPositions(DWORD(std::size(pos)), pos), DS_OK);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // The positions cannot be changed while the buffer plays; the same array was accepted just
    // before Play.
    EXPECT_EQ(notify->SetNotificationPositions(1, pos), DSERR_INVALIDCALL);

    // An offset fires once the play cursor has passed it: after frame offset / 2 has been mixed.
    std::vector<std::pair<int, int>> fired; // (frames rendered, index)
    // Rendering one frame at a time gives each notification an exact time. An event that fires is
    // consumed by the poll and can be seen again on the next pass through the loop.
    for (int t = 1; t <= 1300; t++) {
        Render(1);
        for (int i = 0; i < int(std::size(pos)); i++)
            if (Signaled(pos[i].hEventNotify))
                fired.push_back({t, i});
    }
    // Offset 500 lies in frame 250 and so fires after 251 frames; 1999 lies in frame 999 and fires
    // after 1000. Offsets 0 and 500 fire again 1000 frames later, on the second pass. Index 4, the
    // stop event, must not appear, since looping is not stopping.
    std::vector<std::pair<int, int>> expected = {{1, 1},    {251, 3},  {601, 2},
                                                 {1000, 0}, {1001, 1}, {1251, 3}};
    EXPECT_EQ(fired, expected);

    ASSERT_EQ(b->Stop(), DS_OK);
    EXPECT_TRUE(Signaled(pos[4].hEventNotify));
    ASSERT_EQ(b->Stop(), DS_OK);
    EXPECT_FALSE(Signaled(pos[4].hEventNotify)); // it was not playing any more

    // Played once from frame 990: the last byte and the stop fire as the buffer ends by itself.
    ASSERT_EQ(b->SetCurrentPosition(1980), DS_OK);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    // Frames 990 to 998 are mixed here, which leaves the last frame, and with it byte 1999, for
    // the next render.
    Render(9);
    EXPECT_FALSE(Signaled(pos[0].hEventNotify));
    EXPECT_EQ(Status(b), DWORD(DSBSTATUS_PLAYING));
    Render(1);
    EXPECT_TRUE(Signaled(pos[0].hEventNotify));
    EXPECT_TRUE(Signaled(pos[4].hEventNotify));
    EXPECT_EQ(Status(b), 0u);
    // Running out puts the cursor back to the start, unlike Stop, which leaves it in place.
    EXPECT_EQ(PlayCursor(b), 0u);
    // The cursor rests at 0, but a stopped buffer does not move over it, so the notification at
    // offset 0 stays quiet.
    Render(100);
    EXPECT_FALSE(Signaled(pos[1].hEventNotify));

    // One entry each for an offset just past the end, a null event and an invalid handle. The
    // inner arrays of one element let each row be passed as a pointer to a position.
    DSBPOSITIONNOTIFY bad[][1] = {{{2000, events[0]}}, {{0, nullptr}}, {{5, INVALID_HANDLE_VALUE}}};
    for (auto& p : bad)
        EXPECT_EQ(notify->SetNotificationPositions(1, p), DSERR_INVALIDPARAM);
    EXPECT_EQ(notify->SetNotificationPositions(1, nullptr), DSERR_INVALIDPARAM);
    // A count of zero is valid and needs no array, whereas a count of one with a null array was
    // refused above.
    EXPECT_EQ(notify->SetNotificationPositions(0, nullptr), DS_OK);
}

TEST_F(SoundBuffer, LockGivesTwoRegionsAcrossTheWrap)
{
    IDirectSoundBuffer8* b = Make(0, 1000, PcmFormat(1, 44100, 16));
    void *p1 = nullptr, *p2 = nullptr, *base = nullptr;
    DWORD n1 = 0, n2 = 0;
    // Locking the whole buffer from 0 needs no second region, so its pointer comes back null and
    // its size 0. The base pointer found here is the reference for the later region checks.
    ASSERT_EQ(b->Lock(0, 1000, &base, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(n1, 1000u);
    EXPECT_EQ(p2, nullptr);
    EXPECT_EQ(n2, 0u);
    ASSERT_EQ(b->Unlock(base, n1, p2, n2), DS_OK);

    // 900 + 300 runs 200 bytes past the end: the first region gets the last 100 bytes and the
    // second the first 200 bytes of the buffer.
    ASSERT_EQ(b->Lock(900, 300, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(p1, static_cast<BYTE*>(base) + 900);
    EXPECT_EQ(n1, 100u);
    EXPECT_EQ(p2, base);
    EXPECT_EQ(n2, 200u);
    // Fill frames 450..599 (across the wrap) with 1..150 and play from frame 450.
    for (int i = 0; i < 150; i++) {
        int16_t v = int16_t(i + 1);
        // The first region holds 50 samples, so sample 50, with value 51, is the first one written
        // at the start of the buffer.
        memcpy(i < 50 ? static_cast<BYTE*>(p1) + i * 2 : static_cast<BYTE*>(p2) + (i - 50) * 2, &v,
               2);
    }
    ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
    ASSERT_EQ(b->SetCurrentPosition(900), DS_OK);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    std::vector<int16_t> out = Render(150);
    for (int i = 0; i < 150; i++)
        ASSERT_EQ(out[i * 2], i + 1) << i;

    // Without a second pointer the lock stops at the end.
    ASSERT_EQ(b->Lock(900, 300, &p1, &n1, nullptr, nullptr, 0), DS_OK);
    EXPECT_EQ(n1, 100u);
    // With the entire-buffer flag the offset 123 and the size 0 have no effect; without the flag a
    // size of 0 is refused, as checked below.
    ASSERT_EQ(b->Lock(123, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
    EXPECT_EQ(p1, base);
    EXPECT_EQ(n1, 1000u);
    // From the write cursor, which in pull mode is the play cursor.
    ASSERT_EQ(b->SetCurrentPosition(400), DS_OK);
    ASSERT_EQ(b->Lock(0, 10, &p1, &n1, &p2, &n2, DSBLOCK_FROMWRITECURSOR), DS_OK);
    EXPECT_EQ(p1, static_cast<BYTE*>(base) + 400);

    // The refusals in turn: an offset equal to the size, one byte more than the buffer holds, a
    // zero size, and no place for the first pointer.
    EXPECT_EQ(b->Lock(1000, 1, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->Lock(0, 1001, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->Lock(0, 10, nullptr, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    int16_t outside[4];
    // Unlock checks its pointers against the buffer: the first one is foreign memory, the second
    // starts inside but ends at byte 1010 of 1000.
    EXPECT_EQ(b->Unlock(outside, 8, nullptr, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->Unlock(static_cast<BYTE*>(base) + 990, 20, nullptr, 0), DSERR_INVALIDPARAM);
}

TEST_F(SoundBuffer, VolumeAndPanInHundredthsOfADecibel)
{
    IDirectSoundBuffer8* b =
        MonoPattern(DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN, 500, [](DWORD) { return 20000; });
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // Gain is 10 to the power of value / 2000, so -600 gives 0.501 and turns 20000 into 10024.
    // Volume and pan add up: with -1000 and 1000 the right channel gets -1000 (6325) and the left
    // -2000 (2000).
    struct Case {
        LONG volume, pan;
        int left, right;
    } cases[] = {
        {0, 0, 20000, 20000},        {-600, 0, 10024, 10024},    {-500, 0, 11247, 11247},
        {-2000, 0, 2000, 2000},      {-6000, 0, 20, 20},         {-9999, 0, 0, 0},
        {-10000, 0, 0, 0},           {0, 2000, 2000, 20000},     {0, -600, 20000, 10024},
        {0, DSBPAN_RIGHT, 0, 20000}, {0, DSBPAN_LEFT, 20000, 0}, {-1000, 1000, 2000, 6325},
        {-1000, -9000, 6325, 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(b->SetVolume(c.volume), DS_OK);
        ASSERT_EQ(b->SetPan(c.pan), DS_OK);
        std::vector<int16_t> out = Render(16);
        // Indexes 20 and 21 are the two channels of frame 10, so the first ten frames after a
        // change are not judged. A tolerance of 1 allows for rounding.
        EXPECT_NEAR(out[20], c.left, 1) << c.volume << " " << c.pan;
        EXPECT_NEAR(out[21], c.right, 1) << c.volume << " " << c.pan;
        // Neither start value occurs in the table, so a getter that reports success without
        // writing anything fails the comparison.
        LONG v = 1, p = 1;
        ASSERT_EQ(b->GetVolume(&v), DS_OK);
        ASSERT_EQ(b->GetPan(&p), DS_OK);
        EXPECT_EQ(v, c.volume);
        EXPECT_EQ(p, c.pan);
    }
    EXPECT_EQ(b->SetVolume(1), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetVolume(-10001), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetPan(10001), DSERR_INVALIDPARAM);
    // Each control must be asked for at creation; this buffer has only volume and pan.
    EXPECT_EQ(b->SetFrequency(22050), DSERR_CONTROLUNAVAIL);

    // A stereo source keeps its channels apart; pan attenuates the opposite one.
    IDirectSoundBuffer8* s = Make(DSBCAPS_CTRLPAN, 400, PcmFormat(2, 44100, 16));
    std::vector<int16_t> lr(200);
    for (size_t i = 0; i < lr.size(); i += 2) {
        lr[i] = 20000;
        lr[i + 1] = -10000;
    }
    Write(s, 0, lr.data(), 400);
    // The mono voice has to leave the mix, or its samples would be added to those of the stereo
    // buffer.
    ASSERT_EQ(b->Stop(), DS_OK);
    ASSERT_EQ(s->SetPan(2000), DS_OK);
    ASSERT_EQ(s->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    std::vector<int16_t> out = Render(4);
    EXPECT_EQ(out[2], 2000);
    EXPECT_EQ(out[3], -10000);
    EXPECT_EQ(s->SetVolume(0), DSERR_CONTROLUNAVAIL);
    LONG v;
    EXPECT_EQ(s->GetVolume(&v), DSERR_CONTROLUNAVAIL);
}

TEST_F(SoundBuffer, MixesVoicesAndClampsTheSum)
{
    IDirectSoundBuffer8* a = MonoPattern(0, 100, [](DWORD) { return 20000; });
    IDirectSoundBuffer8* c = MonoPattern(0, 100, [](DWORD) { return -5000; });
    ASSERT_EQ(a->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    ASSERT_EQ(c->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_EQ(Render(2)[0], 15000);
    IDirectSoundBuffer8* d = MonoPattern(0, 100, [](DWORD) { return 20000; });
    ASSERT_EQ(d->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // 20000 - 5000 + 20000 is 35000, more than 16 bits can hold, so the ceiling value comes out.
    EXPECT_EQ(Render(2)[0], 29196); // -1 dBFS
    // 8-bit unsigned sources, centred on 128, once the limiter's gain is back to 1.
    ASSERT_EQ(c->Stop(), DS_OK);
    ASSERT_EQ(d->Stop(), DS_OK);
    ASSERT_EQ(a->Stop(), DS_OK);
    // One second with no voice playing lets the gain recover; without it the exact 8-bit values
    // below would come out too low.
    Render(44100);
    IDirectSoundBuffer8* e = Make(0, 64, PcmFormat(1, 44100, 8));
    BYTE bytes[64];
    // A byte of 192 is 64 above the centre, and 64 * 256 is 16384. The mono source reaches both
    // output channels.
    memset(bytes, 128 + 64, sizeof(bytes));
    Write(e, 0, bytes, 64);
    ASSERT_EQ(e->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    std::vector<int16_t> out = Render(2);
    EXPECT_EQ(out[0], 16384);
    EXPECT_EQ(out[1], 16384);
    // A new 8-bit buffer holds silence.
    IDirectSoundBuffer8* f = Make(0, 64, PcmFormat(1, 44100, 8));
    ASSERT_EQ(e->Stop(), DS_OK);
    ASSERT_EQ(f->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_EQ(Render(2)[0], 0);
}

// A sum past full scale stops at the mixer's ceiling of -1 dBFS, in either direction and at
// either output width; it never wraps round to the other sign.
TEST_F(SoundBuffer, SumsPastFullScaleSaturate)
{
    // Even the quietest voices overflow: 3 * 12000 is 36000. For 8-bit output the ceiling 29196 /
    // 256 is about 114, which around the centre 128 gives 242 and 14.
    const struct {
        WORD bits;
        int value; // of each of the three voices
        int expected;
    } cases[] = {
        {16, 20000, 29196}, {16, -20000, -29196}, {16, 32767, 29196}, {16, -32768, -29196},
        {8, 20000, 242},    {8, -20000, 14},      {8, 12000, 242},    {8, -12000, 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << "-bit output, voices of " << c.value);
        WAVEFORMATEX out = PcmFormat(2, 44100, c.bits);
        // Changes the output width through the primary buffer, so the bytes rendered below have to
        // be read according to the case.
        ASSERT_EQ(primary->SetFormat(&out), DS_OK);
        std::vector<IDirectSoundBuffer8*> voices;
        for (int i = 0; i < 3; i++) {
            voices.push_back(MonoPattern(0, 64, [&](DWORD) { return c.value; }));
            ASSERT_EQ(voices.back()->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
        }
        // Room for four 16-bit stereo frames; at 8 bits only the first half is used. The fill byte
        // matches none of the expected values, so samples left unwritten are noticed.
        std::vector<BYTE> mix(4 * 4, 0x55);
        ASSERT_EQ(SoundLayerRender(4, mix.data()), 4u);
        for (size_t i = 0; i < 8; i++) {
            int got;
            if (c.bits == 16) {
                int16_t s;
                memcpy(&s, &mix[i * 2], 2);
                got = s;
            } else {
                got = mix[i];
            }
            EXPECT_EQ(got, c.expected) << "sample " << i;
        }
        for (IDirectSoundBuffer8* v : voices)
            ASSERT_EQ(v->Stop(), DS_OK);
        Render(44100); // the limiter's gain back to 1
    }
}

// Five seconds of exact silence while buffers play are logged once with what was playing, and
// the sound that ends it with the length of the silence.
TEST_F(SoundBuffer, ALongSilenceIsLogged)
{
    // A playing buffer of zeros counts as playing but adds nothing audible, which is the state the
    // log is about. The loud one exists but does not play yet, hence "1 of 2".
    IDirectSoundBuffer8* quiet = MonoPattern(0, 100, [](DWORD) { return 0; });
    IDirectSoundBuffer8* loud = MonoPattern(0, 100, [](DWORD) { return 1000; });
    ASSERT_EQ(quiet->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    testing::internal::CaptureStderr();
    // Each render of 44100 frames is one second, so four of them stay below the limit of five.
    for (int i = 0; i < 4; i++)
        Render(44100);
    std::string four = testing::internal::GetCapturedStderr();
    EXPECT_EQ(four.find("silent"), std::string::npos) << four;

    testing::internal::CaptureStderr();
    // These three seconds add to the four before: the message is due at 5 s, and the silence has
    // lasted 7 s when the loud buffer starts.
    for (int i = 0; i < 3; i++)
        Render(44100);
    ASSERT_EQ(loud->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    Render(100);
    std::string seven = testing::internal::GetCapturedStderr();
    EXPECT_NE(seven.find("the mix has been silent for 5 s, 1 of 2 buffers playing"),
              std::string::npos)
        << seven;
    EXPECT_NE(seven.find("sound again after 7.0 s of silence"), std::string::npos) << seven;
    // The first and the last match are at the same place only if the text occurs once.
    EXPECT_EQ(seven.find("silent for"), seven.rfind("silent for")) << "logged once";

    // The count starts again after the sound, and after the primary buffer stood still: four
    // seconds of silence on each side of a stop are not five.
    ASSERT_EQ(loud->Stop(), DS_OK);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 4; i++)
        Render(44100);
    ASSERT_EQ(primary->Stop(), DS_OK);
    Render(44100);
    ASSERT_EQ(primary->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    for (int i = 0; i < 4; i++)
        Render(44100);
    std::string later = testing::internal::GetCapturedStderr();
    EXPECT_EQ(later.find("silent"), std::string::npos) << later;
}

TEST_F(SoundBuffer, FrequencyResamplesLinearly)
{
    IDirectSoundBuffer8* b =
        MonoPattern(DSBCAPS_CTRLFREQUENCY, 1000, [](DWORD k) { return int(k) * 20; });
    // Half the output rate moves half a source frame per output frame. Neighbours differ by 20, so
    // each step adds 10, and 200 output frames use up 100 source frames, or 200 bytes.
    ASSERT_EQ(b->SetFrequency(22050), DS_OK);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    std::vector<int16_t> out = Render(200);
    for (int i = 0; i < 200; i++)
        ASSERT_EQ(out[i * 2], i * 10) << i;
    EXPECT_EQ(PlayCursor(b), 200u);

    // The change takes effect from the current position, frame 100, and now skips every other
    // source frame.
    ASSERT_EQ(b->SetFrequency(88200), DS_OK);
    out = Render(10);
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(out[i * 2], (100 + i * 2) * 20);
    ASSERT_EQ(b->SetFrequency(DSBFREQUENCY_ORIGINAL), DS_OK);
    DWORD f = 0;
    // The getter reports the buffer's real rate, not the constant that was used to restore it.
    ASSERT_EQ(b->GetFrequency(&f), DS_OK);
    EXPECT_EQ(f, 44100u);
    EXPECT_EQ(b->SetFrequency(DSBFREQUENCY_MIN - 1), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetFrequency(DSBFREQUENCY_MAX + 1), DSERR_INVALIDPARAM);

    // A looping buffer interpolates its last frame toward its first.
    IDirectSoundBuffer8* w =
        MonoPattern(DSBCAPS_CTRLFREQUENCY, 4, [](DWORD k) { return int(k) * 1000; });
    ASSERT_EQ(b->Stop(), DS_OK);
    ASSERT_EQ(w->SetFrequency(22050), DS_OK);
    ASSERT_EQ(w->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    out = Render(10);
    // At position 3.5 the result lies halfway between the last frame, 3000, and the first, 0,
    // which gives 1500. The next step lands on frame 0 again.
    const int expected[] = {0, 500, 1000, 1500, 2000, 2500, 3000, 1500, 0, 500};
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(out[i * 2], expected[i]) << i;

    // A buffer at another rate plays at its own rate.
    ASSERT_EQ(w->Stop(), DS_OK);
    // No frequency control is needed for this. At a quarter of the output rate four output frames
    // span one source step of 400, so each adds 100.
    IDirectSoundBuffer8* slow = Make(0, 200, PcmFormat(1, 11025, 16));
    std::vector<int16_t> ramp(100);
    for (int k = 0; k < 100; k++)
        ramp[k] = int16_t(k * 400);
    Write(slow, 0, ramp.data(), 200);
    ASSERT_EQ(slow->Play(0, 0, 0), DS_OK);
    out = Render(8);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(out[i * 2], i * 100);
}

TEST_F(SoundBuffer, StopAndRestartFromAPosition)
{
    IDirectSoundBuffer8* b = MonoPattern(0, 1000, [](DWORD k) { return int(k) * 10; });
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    Render(100);
    ASSERT_EQ(b->Stop(), DS_OK);
    EXPECT_EQ(Status(b), 0u);
    EXPECT_EQ(PlayCursor(b), 200u);
    std::vector<int16_t> out = Render(50);
    // A stopped buffer adds nothing to the mix, and rendering does not move its cursor.
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 0; }));
    EXPECT_EQ(PlayCursor(b), 200u);

    // Resumes where it stopped.
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_EQ(Render(1)[0], 1000);
    // A position inside a frame is rounded down to the frame's start, so playback cannot begin
    // between the two bytes of a sample.
    ASSERT_EQ(b->SetCurrentPosition(1001), DS_OK); // within frame 500
    EXPECT_EQ(PlayCursor(b), 1000u);
    out = Render(10);
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(out[i * 2], (500 + i) * 10);
    EXPECT_EQ(b->SetCurrentPosition(2000), DSERR_INVALIDPARAM);

    // Play without looping while it loops: it plays to the end and stops there.
    ASSERT_EQ(b->SetCurrentPosition(1990), DS_OK);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    EXPECT_EQ(Status(b), DWORD(DSBSTATUS_PLAYING));
    out = Render(10);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(out[i * 2], (995 + i) * 10);
    for (int i = 5; i < 10; i++)
        EXPECT_EQ(out[i * 2], 0);
    EXPECT_EQ(Status(b), 0u);
    // Played again it starts from the beginning.
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    EXPECT_EQ(Render(2)[2], 10);
    EXPECT_EQ(b->Play(1, 0, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->Play(0, 1, 0), DSERR_INVALIDPARAM);
}

TEST_F(SoundBuffer, CreationRefusesWhatTheInterfaceRefuses)
{
    // Each refused row departs from a valid description, and the name is printed if the result
    // differs. An unsupported sample layout gives DSERR_BADFORMAT, while a zero rate counts as a
    // bad parameter. The last two rows must succeed.
    struct Case {
        const char* what;
        DWORD flags, bytes;
        WAVEFORMATEX format;
        GUID algorithm;
        HRESULT result;
    } cases[] = {
        {"stereo 3D", DSBCAPS_CTRL3D, 400, PcmFormat(2, 44100, 16), GUID_NULL, DSERR_INVALIDPARAM},
        {"3D with pan", DSBCAPS_CTRL3D | DSBCAPS_CTRLPAN, 400, PcmFormat(1, 44100, 16), GUID_NULL,
         DSERR_INVALIDPARAM},
        {"algorithm on 2D", 0, 400, PcmFormat(1, 44100, 16), DS3DALG_HRTF_FULL, DSERR_INVALIDPARAM},
        {"unknown algorithm", DSBCAPS_CTRL3D, 400, PcmFormat(1, 44100, 16), IID_IUnknown,
         DSERR_INVALIDPARAM},
        {"format tag", 0, 400, {2, 1, 44100, 88200, 2, 16, 0}, GUID_NULL, DSERR_BADFORMAT},
        {"three channels", 0, 400, {1, 3, 44100, 264600, 6, 16, 0}, GUID_NULL, DSERR_BADFORMAT},
        {"24 bits", 0, 400, {1, 1, 44100, 132300, 3, 24, 0}, GUID_NULL, DSERR_BADFORMAT},
        {"block align", 0, 400, {1, 2, 44100, 88200, 2, 16, 0}, GUID_NULL, DSERR_BADFORMAT},
        {"no rate", 0, 400, {1, 1, 0, 0, 2, 16, 0}, GUID_NULL, DSERR_INVALIDPARAM},
        {"too small", 0, 3, PcmFormat(1, 44100, 8), GUID_NULL, DSERR_INVALIDPARAM},
        {"too large", 0, DSBSIZE_MAX + 1, PcmFormat(1, 44100, 16), GUID_NULL, DSERR_INVALIDPARAM},
        {"hardware and software", DSBCAPS_LOCHARDWARE | DSBCAPS_LOCSOFTWARE, 400,
         PcmFormat(1, 44100, 16), GUID_NULL, DSERR_INVALIDPARAM},
        {"3D light HRTF", DSBCAPS_CTRL3D, 400, PcmFormat(1, 44100, 16), DS3DALG_HRTF_LIGHT, DS_OK},
        {"odd size", 0, 401, PcmFormat(1, 44100, 16), GUID_NULL, DS_OK},
    };
    for (Case& c : cases) {
        DSBUFFERDESC desc = {sizeof(DSBUFFERDESC), c.flags, c.bytes, 0, &c.format, c.algorithm};
        // Starts as a non-null dummy address, so the check below shows that a failed call itself
        // sets the pointer to null.
        IDirectSoundBuffer* b = reinterpret_cast<IDirectSoundBuffer*>(&desc);
        EXPECT_EQ(ds->CreateSoundBuffer(&desc, &b, nullptr), c.result) << c.what;
        EXPECT_EQ(b == nullptr, FAILED(c.result)) << c.what;
        if (b)
            b->Release();
    }
    WAVEFORMATEX format = PcmFormat(1, 44100, 16);
    DSBUFFERDESC desc = {sizeof(DSBUFFERDESC), 0, 400, 0, &format, GUID_NULL};
    IDirectSoundBuffer* b = nullptr;
    // From here the valid description is broken in one respect at a time and put back before the
    // next check.
    desc.dwSize = 20;
    EXPECT_EQ(ds->CreateSoundBuffer(&desc, &b, nullptr), DSERR_INVALIDPARAM);
    desc.dwSize = sizeof(DSBUFFERDESC);
    EXPECT_EQ(ds->CreateSoundBuffer(&desc, &b, reinterpret_cast<LPUNKNOWN>(ds)),
              DSERR_NOAGGREGATION);
    desc.lpwfxFormat = nullptr;
    EXPECT_EQ(ds->CreateSoundBuffer(&desc, &b, nullptr), DSERR_INVALIDPARAM);
    // A primary buffer must not be given a size, and the next description shows that it cannot
    // have position notifications either.
    DSBUFFERDESC prim = {sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER, 400, 0, nullptr, GUID_NULL};
    EXPECT_EQ(ds->CreateSoundBuffer(&prim, &b, nullptr), DSERR_INVALIDPARAM);
    prim = {sizeof(DSBUFFERDESC),
            DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRLPOSITIONNOTIFY,
            0,
            0,
            nullptr,
            GUID_NULL};
    EXPECT_EQ(ds->CreateSoundBuffer(&prim, &b, nullptr), DSERR_INVALIDPARAM);
    EXPECT_EQ(b, nullptr);
    // A null window is not the reason for these refusals, since the calls with a proper level
    // below pass one too.
    EXPECT_EQ(ds->SetCooperativeLevel(nullptr, 5), DSERR_INVALIDPARAM);
    EXPECT_EQ(ds->SetCooperativeLevel(nullptr, 0), DSERR_INVALIDPARAM);

    // Buffers wait for a cooperative level; the output format for priority or above.
    IDirectSound8* other = nullptr;
    ASSERT_EQ(DirectSoundCreate8(nullptr, &other, nullptr), DS_OK);
    desc.lpwfxFormat = &format;
    EXPECT_EQ(other->CreateSoundBuffer(&desc, &b, nullptr), DSERR_PRIOLEVELNEEDED);
    ASSERT_EQ(other->SetCooperativeLevel(nullptr, DSSCL_NORMAL), DS_OK);
    prim = {sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr, GUID_NULL};
    ASSERT_EQ(other->CreateSoundBuffer(&prim, &b, nullptr), DS_OK);
    EXPECT_EQ(b->SetFormat(&format), DSERR_PRIOLEVELNEEDED);
    WAVEFORMATEX current = {};
    ASSERT_EQ(b->GetFormat(&current, sizeof(current), nullptr), DS_OK);
    // The second device reports its own default of 22050 Hz and 8 bits, not the 44100 Hz and 16
    // bits of the fixture's primary buffer.
    EXPECT_EQ(current.nSamplesPerSec, 22050u);
    EXPECT_EQ(current.wBitsPerSample, 8);
    b->Release();
    other->Release();
}

TEST_F(SoundBuffer, CapsFormatAndInterfaces)
{
    IDirectSoundBuffer8* b =
        Make(DSBCAPS_CTRLVOLUME | DSBCAPS_STATIC, 800, PcmFormat(2, 22050, 16));
    DSBCAPS caps = {sizeof(DSBCAPS), 0, 0, 0, 0};
    ASSERT_EQ(b->GetCaps(&caps), DS_OK);
    // No location was requested, so the buffer reports software on top of the flags it was created
    // with.
    EXPECT_EQ(caps.dwFlags, DWORD(DSBCAPS_CTRLVOLUME | DSBCAPS_STATIC | DSBCAPS_LOCSOFTWARE));
    EXPECT_EQ(caps.dwBufferBytes, 800u);
    caps.dwSize = 0;
    EXPECT_EQ(b->GetCaps(&caps), DSERR_INVALIDPARAM);

    DWORD size = 0;
    // Without a destination the call only reports how many bytes the format needs.
    ASSERT_EQ(b->GetFormat(nullptr, 0, &size), DS_OK);
    EXPECT_EQ(size, sizeof(WAVEFORMATEX));
    WAVEFORMATEX f = {};
    ASSERT_EQ(b->GetFormat(&f, sizeof(f), &size), DS_OK);
    WAVEFORMATEX want = PcmFormat(2, 22050, 16);
    EXPECT_EQ(memcmp(&f, &want, sizeof(f)), 0);

    // Set to something other than null first, to show that a refused query clears the pointer.
    // This buffer was made without notification or 3D flags and therefore lacks both interfaces.
    void* p = b;
    EXPECT_EQ(b->QueryInterface(IID_IDirectSoundNotify, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(b->QueryInterface(IID_IDirectSound3DBuffer, &p), E_NOINTERFACE);
    EXPECT_EQ(primary->QueryInterface(IID_IDirectSoundBuffer8, &p), E_NOINTERFACE);
    EXPECT_EQ(b->SetFormat(&want), DSERR_INVALIDCALL);

    // One count for every interface of an object.
    IDirectSoundBuffer8* n = Make(DSBCAPS_CTRLPOSITIONNOTIFY, 800, PcmFormat(1, 22050, 16));
    EXPECT_EQ(n->AddRef(), 2u);
    IDirectSoundNotify* notify = nullptr;
    ASSERT_EQ(n->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify)), DS_OK);
    // The count goes from 2 to 3 with the query, and back to 2 when the notify interface is
    // released. After the next release one reference is left, so the notify pointer may still be
    // used below.
    EXPECT_EQ(notify->Release(), 2u);
    EXPECT_EQ(n->Release(), 1u);
    IUnknown* unknown = nullptr;
    ASSERT_EQ(notify->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), DS_OK);
    // COM identity: a query for IUnknown must give the same address whichever interface it is made
    // through.
    EXPECT_EQ(static_cast<void*>(unknown), static_cast<void*>(static_cast<IUnknown*>(n)));
    unknown->Release();

    // The primary buffer: the output format, no direct writes, played only looping.
    WAVEFORMATEX out = {};
    ASSERT_EQ(primary->GetFormat(&out, sizeof(out), nullptr), DS_OK);
    WAVEFORMATEX want44 = PcmFormat(2, 44100, 16);
    EXPECT_EQ(memcmp(&out, &want44, sizeof(out)), 0);
    void *p1, *p2;
    DWORD n1, n2;
    EXPECT_EQ(primary->Lock(0, 4, &p1, &n1, &p2, &n2, 0), DSERR_PRIOLEVELNEEDED);
    // The refused call leaves the state alone: the primary buffer goes on playing and looping.
    EXPECT_EQ(primary->Play(0, 0, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(Status(primary), DWORD(DSBSTATUS_PLAYING | DSBSTATUS_LOOPING));
    EXPECT_EQ(primary->SetVolume(0), DSERR_CONTROLUNAVAIL);
}

// Buffers may outlive their device object; they keep working without an output.
TEST_F(SoundBuffer, BufferOutlivesItsDevice)
{
    IDirectSoundBuffer8* mine = MonoPattern(0, 100, [](DWORD) { return 1234; });
    ASSERT_EQ(mine->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    IDirectSound8* other = nullptr;
    ASSERT_EQ(DirectSoundCreate8(&DSDEVID_DefaultPlayback, &other, nullptr), DS_OK);
    ASSERT_EQ(other->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
    WAVEFORMATEX format = PcmFormat(1, 44100, 16);
    DSBUFFERDESC desc = {sizeof(DSBUFFERDESC), 0, 400, 0, &format, GUID_NULL};
    IDirectSoundBuffer* b = nullptr;
    ASSERT_EQ(other->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
    // The count drops to 0 although a buffer of this device still exists, so a buffer holds no
    // counted reference to its device.
    EXPECT_EQ(other->Release(), 0u);
    EXPECT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_EQ(b->Stop(), DS_OK);
    EXPECT_EQ(b->Release(), 0u);
    // The fixture's device is the one rendered again once the other one is gone.
    EXPECT_EQ(Render(2)[0], 1234);
}
} // namespace
