#pragma once

namespace qs {

// The system beep, the sound of a refused request. Tests install a counting fake.
class Beep {
public:
    virtual ~Beep() = default;
    virtual void play();

    // Plays the installed beep.
    static void beep();
    // Installs a beep (not owned); null goes back to the system's.
    static void install(Beep* beep);
};

// Counts beeps instead of sounding them.
class FakeBeep : public Beep {
public:
    void play() override { ++count; }
    int count = 0;
};

} // namespace qs
