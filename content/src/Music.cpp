// The two streamed music loops (loose files): the menu theme and the theme of play.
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
    return {lead, bass, pad, kick, hat, snare};
}

Song MenuTheme()
{
    Song s;
    s.Tempo = 96;
    s.StepsPerBeat = 2;
    s.Bars = 8;
    s.Instruments = Band();
    s.Patterns = {
        {"melodyA", "E4 - G4 A4 | B4 - A4 G4 | E4 - D4 E4 | G4 - - . "},
        {"melodyB", "A4 - B4 C5 | D5 - C5 B4 | A4 - G4 A4 | E4 - - . "},
        {"bassA", "E2 . E2 . | E2 . B2 . | C3 . C3 . | D3 . B2 . "},
        {"padA", "E3 - - - | - - - - | C3 - - - | D3 - - - "},
        {"beat", "x . . . | x . . . | x . . . | x . x . "},
        {"hats", ". 4 . 4 | . 4 . 4 | . 4 . 4 | . 4 . 4 "},
    };
    s.Tracks = {{"lead", {"melodyA", "melodyB"}}, {"bass", {"bassA"}}, {"pad", {"padA"}},
                {"kick", {"beat"}}, {"hat", {"hats"}}};
    s.EchoDelay = 0.3125f;
    s.EchoFeedback = 0.3f;
    s.EchoMix = 0.2f;
    return s;
}

Song BattleTheme()
{
    Song s;
    s.Tempo = 138;
    s.StepsPerBeat = 4;
    s.Bars = 8;
    s.Instruments = Band();
    s.Patterns = {
        {"riff", "A3 . A3 C4 . A3 D4 . | E4 . D4 . C4 . A3 . | "
                 "G3 . G3 B3 . G3 C4 . | D4 . C4 . B3 . G3 . "},
        {"riff2", "F3 . F3 A3 . F3 C4 . | D4 . C4 . A3 . F3 . | "
                  "E3 . E3 G#3 . E3 B3 . | E4 - - - D4 - B3 - "},
        {"bass", "A1 . A2 . A1 . A2 . | A1 . A2 . A1 . A2 . | "
                 "G1 . G2 . G1 . G2 . | G1 . G2 . G1 . G2 . "},
        {"bass2", "F1 . F2 . F1 . F2 . | F1 . F2 . F1 . F2 . | "
                  "E1 . E2 . E1 . E2 . | E1 . E2 . E1 . E2 . "},
        {"kick", "9 . . . . . 6 . | 9 . . . . . . . | 9 . . . . . 6 . | 9 . . . 9 . . . "},
        {"snare", ". . . . x . . . | . . . . x . . . | . . . . x . . . | . . . . x . x . "},
        {"hats", "5 . 3 . 5 . 3 . | 5 . 3 . 5 . 3 . | 5 . 3 . 5 . 3 . | 5 . 3 . 5 3 5 3 "},
    };
    s.Tracks = {{"lead", {"riff", "riff2"}}, {"bass", {"bass", "bass2"}},
                {"kick", {"kick"}}, {"snare", {"snare"}}, {"hat", {"hats"}}};
    s.EchoDelay = 0.2174f;
    s.EchoFeedback = 0.25f;
    s.EchoMix = 0.15f;
    return s;
}

// The music plays under the fight: its peaks are held to 0.42 (-7.5 dBFS), which leaves the
// room that the sound effects need at their loudest (Sounds.cpp), while the drive keeps its
// loudness within a dB of a render that peaks at full scale.
void AddSong(ContentOutput& out, const std::string& path, Song song)
{
    song.Drive = 1.5f;
    song.Ceiling = 0.42f;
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
