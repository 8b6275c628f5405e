// The two streamed music loops (loose files): the menu theme and the theme of play. Each runs
// over a minute through sections of its own and ends and begins in a rest: the stream pauses
// for a few frames before it starts again, and the pause falls where the music breathes.
#include <algorithm>
#include <cmath>

#include "content/src/Recipes.h"
#include "tools/contentkit/Sound.h"

namespace content {

namespace {

constexpr int kRate = 44100;

std::vector<Instrument> Band()
{
    Instrument lead{"lead", Wave::Square, 0.01f, 0.12f, 0.5f, 0.12f, 0.16f, 2800, 0.25f};
    Instrument bass{"bass", Wave::Saw, 0.005f, 0.1f, 0.7f, 0.06f, 0.22f, 600, -0.15f};
    Instrument pad{"pad", Wave::Triangle, 0.25f, 0.3f, 0.6f, 0.5f, 0.1f, 1500, 0};
    pad.Detune = 9;
    Instrument bell{"bell", Wave::Triangle, 0.003f, 0.25f, 0.15f, 0.2f, 0.12f, 5000, -0.35f};
    Instrument horn{"horn", Wave::Saw, 0.03f, 0.2f, 0.6f, 0.15f, 0.13f, 1800, 0.1f};
    horn.Detune = 6;
    Instrument kick{"kick", Wave::Sine};
    kick.Drum = true;
    kick.DrumFrom = 140;
    kick.DrumTo = 45;
    kick.DrumLength = 0.3f;
    kick.Gain = 0.6f;
    Instrument hat{"hat", Wave::Noise};
    hat.Drum = true;
    hat.DrumLength = 0.06f;
    hat.Gain = 0.12f;
    hat.Pan = 0.3f;
    Instrument snare{"snare", Wave::Noise};
    snare.Drum = true;
    snare.DrumLength = 0.18f;
    snare.LowPass = 4000;
    snare.Gain = 0.3f;
    return {lead, bass, pad, bell, horn, kick, hat, snare};
}

// A rest of so many bars at the song's steps per beat.
std::string Rest(int bars, int stepsPerBeat)
{
    std::string s;
    for (int i = 0; i < bars * 4 * stepsPerBeat; i++)
        s += ". ";
    return s;
}

} // namespace

// E minor at 96 beats a minute in eighths, 28 bars (70 s): an opening of pad and bell, the
// tune, a brighter middle over C and D, the tune again on the bell over the pad alone, and a
// close that settles on E. Every pattern is two bars.
Song MenuTheme()
{
    Song s;
    s.Tempo = 96;
    s.StepsPerBeat = 2;
    s.Bars = 28;
    s.Instruments = Band();
    s.Patterns = {
        {"rest", Rest(2, 2)},
        // The opening: the pad on the first step, its slow attack out of the closing rest.
        {"padI1", "E3 - - - | - - - - | - - - - | - - - - "},
        {"padI2", "C3 - - - | - - - - | D3 - - - | - - - - "},
        {"fifthI1", "B3 - - - | - - - - | - - - - | - - - - "},
        {"fifthI2", "G3 - - - | - - - - | A3 - - - | - - - - "},
        {"bellI1", ". . . . | . . . . | E5 . B4 . | G4 . B4 . "},
        {"bellI2", "C5 . G4 . | E4 . G4 . | D5 . A4 . | F#4 . A4 . "},
        {"bassI2", "C2 - . . | C2 - . . | D2 - . . | D2 - . . "},
        {"hatsI", ". . . . | . . . . | . 3 . 3 | . 3 . 3 "},
        // The tune over Em | C D, its answer, and a turn over Am | B.
        {"melA", "E4 - G4 A4 | B4 - A4 G4 | E4 - D4 E4 | G4 - - . "},
        {"melA2", "E4 - G4 A4 | B4 - D5 B4 | A4 - G4 F#4 | E4 - - . "},
        {"melA3", "C5 - B4 A4 | E4 - A4 C5 | B4 - A4 G4 | F#4 - - . "},
        {"bassA", "E2 . E2 . | E2 . B2 . | C3 . C3 . | D3 . B2 . "},
        {"bassA3", "A2 . A2 . | A2 . E2 . | B2 . B2 . | B2 . F#2 . "},
        {"padA", "E3 - - - | - - - - | C3 - - - | D3 - - - "},
        {"padA3", "A2 - - - | - - - - | B2 - - - | - - - - "},
        {"beat", "x . . . | x . . . | x . . . | x . x . "},
        {"hats", ". 4 . 4 | . 4 . 4 | . 4 . 4 | . 4 . 4 "},
        // The middle: C | D | Bm | Em, then C | D | B | B to lead back.
        {"melC", "G4 - C5 - | E5 - D5 C5 | D5 - - A4 | F#4 - A4 - "},
        {"melD", "B4 - D5 - | F#5 - E5 D5 | E5 - - B4 | G4 - - . "},
        {"melE", "G4 - C5 E5 | G5 - F#5 E5 | D#5 - - B4 | F#4 - D#4 - "},
        {"bassC", "C2 . C3 . | C2 . G2 . | D2 . D3 . | D2 . A2 . "},
        {"bassD", "B1 . B2 . | B1 . F#2 . | E2 . E3 . | E2 . B2 . "},
        {"bassE", "B1 . B2 . | B1 . F#2 . | B1 . B2 . | D#2 . F#2 . "},
        {"padC", "C3 - - - | - - - - | D3 - - - | - - - - "},
        {"padD", "B2 - - - | - - - - | E3 - - - | - - - - "},
        {"padE", "B2 - - - | - - - - | - - - - | - - - - "},
        {"bellC", "C5 G4 E4 G4 | C5 G4 E4 G4 | D5 A4 F#4 A4 | D5 A4 F#4 A4 "},
        {"bellD", "D5 B4 F#4 B4 | D5 B4 F#4 B4 | E5 B4 G4 B4 | E5 B4 G4 B4 "},
        {"bellE", "D#5 B4 F#4 B4 | D#5 B4 F#4 B4 | F#5 D#5 B4 F#4 | D#5 B4 F#4 D#4 "},
        {"snare", ". . x . | . . x . | . . x . | . . x . "},
        // The tune high on the bell over the pad.
        {"bellA", "E5 - G5 A5 | B5 - A5 G5 | E5 - D5 E5 | G5 - - . "},
        {"bellA2", "E5 - G5 A5 | B5 - D6 B5 | A5 - G5 F#5 | E5 - - . "},
        {"bassL", "E2 - - - | - - - - | C2 - - - | D2 - - - "},
        // The close: the tune once more, then E held to the last beat, and a short rest.
        {"melZ", "G4 - F#4 - | E4 - D4 - | E4 - - - | - - . . "},
        {"bassZ", "C2 . C3 . | D2 . D3 . | E2 - - - | - - . . "},
        {"padZ", "C3 - - - | D3 - - - | E3 - - - | - . . . "},
        {"fifthZ", "G3 - - - | A3 - - - | B3 - - - | - . . . "},
        {"beatZ", "x . . . | x . . . | x . . . | x . . . "},
        {"hatsZ", ". 4 . 4 | . 4 . 4 | . 3 . 3 | . . . . "},
    };
    s.Tracks = {
        {"lead", {"rest", "rest", "melA", "melA2", "melA", "melA3", "melC", "melD", "melC",
                  "melE", "rest", "rest", "melA", "melZ"}},
        {"bass", {"rest", "bassI2", "bassA", "bassA", "bassA", "bassA3", "bassC", "bassD",
                  "bassC", "bassE", "bassL", "bassL", "bassA", "bassZ"}},
        {"pad", {"padI1", "padI2", "padA", "padA", "padA", "padA3", "padC", "padD", "padC",
                 "padE", "padA", "padA", "padA", "padZ"}},
        {"pad", {"fifthI1", "fifthI2", "rest", "rest", "rest", "rest", "rest", "rest", "rest",
                 "rest", "rest", "rest", "rest", "fifthZ"}},
        {"bell", {"bellI1", "bellI2", "rest", "rest", "rest", "rest", "bellC", "bellD", "bellC",
                  "bellE", "bellA", "bellA2", "rest", "rest"}},
        {"kick", {"rest", "rest", "beat", "beat", "beat", "beat", "beat", "beat", "beat", "beat",
                  "rest", "rest", "beat", "beatZ"}},
        {"snare", {"rest", "rest", "rest", "rest", "rest", "rest", "snare", "snare", "snare",
                   "snare", "rest", "rest", "rest", "rest"}},
        {"hat", {"rest", "hatsI", "hats", "hats", "hats", "hats", "hats", "hats", "hats", "hats",
                 "hatsI", "hats", "hats", "hatsZ"}},
    };
    s.EchoDelay = 0.2f;
    s.EchoFeedback = 0.05f;
    s.EchoMix = 0.2f;
    s.Start = 0.15f;
    return s;
}

// A minor at 138 beats a minute in sixteenths, 40 bars (69.5 s): a pad, drums and bass that
// build, the riff, a middle on the horn over F and G, a break of pad and bell, the riff an
// octave up, and a last note held into a short rest. Every pattern is four bars.
Song BattleTheme()
{
    Song s;
    s.Tempo = 138;
    s.StepsPerBeat = 4;
    s.Bars = 40;
    s.Instruments = Band();
    s.Patterns = {
        {"rest", Rest(4, 4)},
        // The opening: a pad under the hats, then the kick, then the bass.
        {"hatsI1", "3 . 3 . 3 . . . 3 . . . 3 . 3 . | 3 . . . 3 . . . 3 . . . 3 . 3 . | "
                   "5 . 3 . 5 . 3 . 5 . 3 . 5 . 3 . | 5 . 3 . 5 . 3 . 5 . 3 . 5 3 5 3 "},
        {"padI", "A2 - - - - - - - - - - - - - - - | - - - - - - - - - - - - - - - - | "
                 "G2 - - - - - - - - - - - - - - - | E2 - - - - - - - - - - - - - - - "},
        {"kickI", ". . . . . . . . 9 . . . . . . . | 9 . . . . . . . 9 . . . . . . . | "
                  "9 . . . . . 6 . 9 . . . . . . . | 9 . . . . . 6 . 9 . . . 9 . 9 . "},
        {"bassI", ". . . . . . . . . . . . . . . . | . . . . . . . . . . . . . . . . | "
                  "G1 . G2 . G1 . G2 . G1 . G2 . G1 . G2 . | "
                  "E1 . E2 . E1 . E2 . E1 . E2 . G#1 . B1 . "},
        // The riff over Am | G and its answer, then F | E.
        {"riff", "A3 . A3 C4 . A3 D4 . E4 . D4 . C4 . A3 . | "
                 "G3 . G3 B3 . G3 C4 . D4 . C4 . B3 . G3 . | "
                 "C4 . B3 A3 . E3 A3 . C4 . E4 . D4 C4 B3 . | "
                 "G3 . . B3 D4 . G4 . F4 . E4 . D4 . B3 . "},
        {"riff2", "F3 . F3 A3 . F3 C4 . D4 . C4 . A3 . F3 . | "
                  "E3 . E3 G#3 . E3 B3 . E4 - - - D4 - B3 - | "
                  "F3 . F3 A3 . F3 C4 . D4 . C4 . A3 . F3 . | "
                  "E3 . E3 G#3 . E3 B3 . E4 - - - - - - . "},
        {"riffHi", "A4 . A4 C5 . A4 D5 . E5 . D5 . C5 . A4 . | "
                   "G4 . G4 B4 . G4 C5 . D5 . C5 . B4 . G4 . | "
                   "E5 . D5 C5 . A4 C5 . E5 . G5 . E5 . D5 . | "
                   "D5 . B4 . G4 . B4 D5 . G5 . F5 E5 . D5 . "},
        {"bass", "A1 . A2 . A1 . A2 . A1 . A2 . A1 . A2 . | "
                 "G1 . G2 . G1 . G2 . G1 . G2 . G1 . G2 . | "
                 "A1 . A2 . A1 . A2 . A1 . A2 . A1 . A2 . | "
                 "G1 . G2 . G1 . G2 . G1 . G2 . G1 . G2 . "},
        {"bass2", "F1 . F2 . F1 . F2 . F1 . F2 . F1 . F2 . | "
                  "E1 . E2 . E1 . E2 . E1 . E2 . E1 . E2 . | "
                  "F1 . F2 . F1 . F2 . F1 . F2 . F1 . F2 . | "
                  "E1 . E2 . E1 . E2 . E1 . E2 . E1 . E2 . "},
        {"kick", "9 . . . . . 6 . 9 . . . . . . . | 9 . . . . . 6 . 9 . . . 9 . . . | "
                 "9 . . . . . 6 . 9 . . . . . . . | 9 . . . . . 6 . 9 . . . 9 . . . "},
        {"snare", ". . . . x . . . . . . . x . . . | . . . . x . . . . . . . x . x . | "
                  ". . . . x . . . . . . . x . . . | . . . . x . . . . . . . x . x . "},
        {"hats", "5 . 3 . 5 . 3 . 5 . 3 . 5 . 3 . | 5 . 3 . 5 . 3 . 5 . 3 . 5 3 5 3 | "
                 "5 . 3 . 5 . 3 . 5 . 3 . 5 . 3 . | 5 . 3 . 5 . 3 . 5 . 3 . 5 3 5 3 "},
        // The middle: F | G | Em | Am on the horn, then F | G | E | E.
        {"hornB1", "C5 - - - A4 - - - C5 - - - F5 - - - | D5 - - - B4 - - - D5 - - - G5 - - - | "
                   "E5 - - - - - - - B4 - - - G4 - - - | A4 - - - - - - - C5 - - - E5 - - - "},
        {"hornB2", "F5 - - - E5 - - - C5 - - - A4 - - - | G5 - - - F5 - - - D5 - - - B4 - - - | "
                   "G#4 - - - B4 - - - E5 - - - - - - - | D5 - - - C5 - - - B4 - - - G#4 - - - "},
        {"bassB1", "F1 . F2 . . . F1 . F2 . . . F1 . C2 . | "
                   "G1 . G2 . . . G1 . G2 . . . G1 . D2 . | "
                   "E1 . E2 . . . E1 . E2 . . . E1 . B1 . | "
                   "A1 . A2 . . . A1 . A2 . . . A1 . E2 . "},
        {"bassB2", "F1 . F2 . . . F1 . F2 . . . F1 . C2 . | "
                   "G1 . G2 . . . G1 . G2 . . . G1 . D2 . | "
                   "E1 . E2 . . . E1 . E2 . . . E1 . B1 . | "
                   "E1 . E2 . . . E1 . E2 . G#1 . B1 . D2 . "},
        {"padB1", "F3 - - - - - - - - - - - - - - - | G3 - - - - - - - - - - - - - - - | "
                  "E3 - - - - - - - - - - - - - - - | A3 - - - - - - - - - - - - - - - "},
        {"padB2", "F3 - - - - - - - - - - - - - - - | G3 - - - - - - - - - - - - - - - | "
                  "E3 - - - - - - - - - - - - - - - | - - - - - - - - - - - - - - - - "},
        {"kickB", "9 . . . . . . . 9 . . . . . . . | 9 . . . . . . . 9 . . . . . 6 . | "
                  "9 . . . . . . . 9 . . . . . . . | 9 . . . . . . . 9 . . . . . 6 . "},
        {"snareB", ". . . . . . . . x . . . . . . . | . . . . . . . . x . . . . . . . | "
                   ". . . . . . . . x . . . . . . . | . . . . . . . . x . . . x . x x "},
        // The break: Am | F | G | E on pad and bell, the bass held.
        {"padK", "A3 - - - - - - - - - - - - - - - | F3 - - - - - - - - - - - - - - - | "
                 "G3 - - - - - - - - - - - - - - - | E3 - - - - - - - - - - - - - - - "},
        {"bellK", "A4 . C5 . E5 . C5 . A5 . E5 . C5 . E5 . | "
                  "F4 . A4 . C5 . A4 . F5 . C5 . A4 . C5 . | "
                  "G4 . B4 . D5 . B4 . G5 . D5 . B4 . D5 . | "
                  "E4 . G#4 . B4 . G#4 . E5 . B4 . G#4 . B4 . "},
        {"bassK", "A1 - - - - - - - - - - - - - - - | F1 - - - - - - - - - - - - - - - | "
                  "G1 - - - - - - - - - - - - - - - | E1 - - - - - - - - - - - - - - - "},
        {"hatsK", ". . 3 . . . 3 . . . 3 . . . 3 . | . . 3 . . . 3 . . . 3 . . . 3 . | "
                  ". . 3 . . . 3 . . . 3 . . . 3 . | . . 3 . . . 3 . 5 . 5 . 7 . 9 . "},
        // The close: the riff's first bars, then A held to the last beat, and a short rest.
        {"riffZ", "A3 . A3 C4 . A3 D4 . E4 . D4 . C4 . A3 . | "
                  "G3 . G3 B3 . G3 C4 . D4 . C4 . B3 . G3 . | "
                  "F3 . F3 A3 . F3 C4 . E4 - - - G#3 - - - | A3 - - - - - - - - - . . . . . . "},
        {"bassZ", "A1 . A2 . A1 . A2 . A1 . A2 . A1 . A2 . | "
                  "G1 . G2 . G1 . G2 . G1 . G2 . G1 . G2 . | "
                  "F1 . F2 . F1 . F2 . E1 . E2 . E1 . E2 . | A1 - - - - - - - - - . . . . . . "},
        {"kickZ", "9 . . . . . 6 . 9 . . . . . . . | 9 . . . . . 6 . 9 . . . 9 . . . | "
                  "9 . . . . . 6 . 9 . . . 9 . 9 . | 9 . . . . . . . . . . . . . . . "},
        {"snareZ", ". . . . x . . . . . . . x . . . | . . . . x . . . . . . . x . x . | "
                   ". . . . x . . . . . . . x . x x | x . . . . . . . . . . . . . . . "},
        {"hatsZ", "5 . 3 . 5 . 3 . 5 . 3 . 5 . 3 . | 5 . 3 . 5 . 3 . 5 . 3 . 5 3 5 3 | "
                  "5 . 3 . 5 . 3 . 5 . 3 . 5 3 5 3 | . . . . . . . . . . . . . . . . "},
    };
    s.Tracks = {
        {"lead", {"rest", "riff", "riff2", "rest", "rest", "rest", "rest", "riffHi", "riff2",
                  "riffZ"}},
        {"horn", {"rest", "rest", "rest", "hornB1", "hornB2", "rest", "rest", "rest", "rest",
                  "rest"}},
        {"bass", {"bassI", "bass", "bass2", "bassB1", "bassB2", "bassK", "bassK", "bass",
                  "bass2", "bassZ"}},
        {"pad", {"padI", "rest", "rest", "padB1", "padB2", "padK", "padK", "rest", "rest",
                 "rest"}},
        {"bell", {"rest", "rest", "rest", "rest", "rest", "rest", "bellK", "rest", "rest",
                  "rest"}},
        {"kick", {"kickI", "kick", "kick", "kickB", "kickB", "rest", "rest", "kick", "kick",
                  "kickZ"}},
        {"snare", {"rest", "snare", "snare", "snareB", "snareB", "rest", "rest", "snare",
                   "snare", "snareZ"}},
        {"hat", {"hatsI1", "hats", "hats", "hats", "hats", "hatsK", "hatsK", "hats", "hats",
                 "hatsZ"}},
    };
    s.EchoDelay = 0.2174f;
    s.EchoFeedback = 0.05f;
    s.EchoMix = 0.26f;
    s.Start = 0.168f;
    return s;
}

namespace {

// The music plays under the fight: its peaks are held to 0.33 (-9.6 dBFS), which leaves room
// for the guns and the explosions (Sounds.cpp), while the drive keeps its loudness near
// -17.5 dBFS RMS.
void AddSong(ContentOutput& out, const std::string& path, Song song)
{
    song.Drive = 4.0f;
    song.Ceiling = 0.33f;
    // The stream plays its file in segments of 60 ms and fills what the file leaves of its last
    // one with silence: a loop one frame short of a whole number of segments leaves one frame.
    const size_t segment = kRate * 60 / 1000;
    const double frames = 60.0 * song.Bars * 4 * kRate / song.Tempo;
    song.Frames = std::max<size_t>(1, (size_t)std::llround(frames / (double)segment)) * segment - 1;
    Sound left, right;
    std::string error;
    if (!RenderSong(song, kRate, &left, &right, &error)) {
        out.Error(path + ": " + error);
        return;
    }
    out.AddLoose(path, Wav16Stereo(left, right));
}

} // namespace

void BuildMusic(ContentOutput& out)
{
    AddSong(out, "Sounds/Music/main.wav", MenuTheme());
    AddSong(out, "Sounds/Music/background.wav", BattleTheme());
}

} // namespace content
