#pragma once

#include "dsp/engine/TWProc.h"
#include "dsp/engine/TWProcInfo.h"
#include "foundation/TWChangeList.h"
#include "foundation/TWElementRing.h"
#include "foundation/TWScale.h"
#include "foundation/TWSignal.h"

#include <cstdint>

// Turns MIDI input into control signals for up to 4 voices: per voice "pitch" (octaves from key 69,
// through the tuning scale, with glide, pitch bend and a slow drift), "amp", "vel", "voice" (its
// index), "mod" and "after" (key pressure plus channel pressure). Output k of voice m (1-based) is
// 6 (m - 1) + k, addressed as name#m.
//
// Notes arrive through a lock-free ring written before the block and drained by the first process
// call of the block; controllers, bend and pressure are written straight into change lists, also
// before the block. Voices are taken in rotation; with all sounding the highest note is stolen. In
// unison every voice plays the last note, and releasing it falls back to the newest held note.
class TWProcMIDIToSignals : public TWProc
{
public:
    static constexpr int numVoices = 4;
    static constexpr int numEvents = 16;
    static constexpr int ringSize = 512;
    static constexpr int outputsPerVoice = 6;
    // Voice field of an event: free, held (waiting), or sounding on every voice.
    static constexpr int32_t freeEvent = -1;
    static constexpr int32_t heldEvent = -2;
    static constexpr int32_t allVoices = 0x4000;
    // The velocity curve: the line through (1, 0.1) and (127, 1.0), squared.
    static constexpr float velocityScale = 0.0071428571827709675f;
    static constexpr float velocityOffset = 0.09285714477300644f;

    struct TWNoteEvent
    {
        int32_t note = 0;
        int32_t velocity = 0;
        int32_t time = 0;
        int32_t voice = freeEvent;
        uint32_t serial = 0;
    };

    struct TWVoice
    {
        int32_t state = 0; // 0 free, 1 sounding
        int32_t note = 0;  // kept after release
        TWChangeList pitch;
        TWChangeList amp;
        TWChangeList velocity;
        TWChangeList mod;
        TWChangeList pressure;
        TWChangeList drift;
    };

    TWProcMIDIToSignals();

    TWProcInfoBase& procInfo() override { return info; }
    void setup() override;
    int resize() override;
    int prepareToProcess() override;
    void process(int frames) override;
    void clear() override {}
    // No note held or queued, every voice, controller, bend, pressure and drift back at 0 as in a new proc;
    // the scale stays.
    void startFresh() override;
    unsigned getOutputIndex(TWSymbol name) override;

    // Audio thread, before the block.
    void queueNoteOn(int note, int velocity, int frame);
    void queueNoteOff(int note, int velocity, int frame);
    void setKeyPressure(int note, int value);
    void setChannelPressure(int value);
    void setPitchBend(int value);
    void setController(int number, int value);
    // Before every vector: the vector's offset in the host block.
    void setFrameOffset(int offset) { frameOffset = offset; }

    TWScale& getScale() { return scale; }

    // Note amplitude of a velocity, and the pitch of a note in octaves.
    static float velAmp(int velocity);
    float pitch(int note);

    // Inspection.
    const TWNoteEvent& getEvent(int i) const { return events[i]; }
    const TWVoice& getVoice(int i) const { return voices[i]; }
    unsigned getVoiceCount() const { return voiceCount; }
    bool isUnison() const { return unison; }
    float getBendRange() const { return bendRange; }
    int getFrameOffset() const { return frameOffset; }

private:
    void doParams();
    void reset(int vectorSize);
    void addNoteOn(int note, int velocity, int time);
    void addNoteOff(int note, int time);
    void startVoice(TWNoteEvent& event, int32_t voice);
    void freeEventAt(int i);
    void releaseVoice(TWVoice& voice, int time);
    void queueNote(int note, int velocity, int frame);

    TWProcInfo<TWProcMIDIToSignals> info;
    TWNoteEvent events[numEvents];
    int eventCursor = 0;
    TWVoice voices[numVoices];
    unsigned voiceCursor = 0;
    uint32_t ringData[ringSize] = {};
    TWElementRing ring;
    TWChangeList channelPressureList;
    TWChangeList pitchBendList;
    TWChangeList modControllerList;
    unsigned modController = 0;
    int frameOffset = 0;
    bool unison = false;
    float glide = 0.0f;
    unsigned voiceCount = 0;
    bool resetPending = true;
    int driftCounter = -1;
    uint32_t eventSerial = 0;
    TWSignal pitchBendSignal;
    TWSignal driftSignal;
    TWSignal channelPressureSignal;
    TWSignal modSignal;
    float bendRange = 7.0f;
    TWScale scale;
};
