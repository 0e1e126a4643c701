/*
 * Turns MIDI into per-voice control signals, laid out voice after voice with the slots pitch, amp,
 * vel, voice, mod and after. Notes are packed into 32-bit words in a ring by
 * queueNoteOn/queueNoteOff and drained at the top of process(). A fixed table of note events
 * assigns them to voices, either round-robin with stealing or as one shared note in unison mode.
 * Bend, channel pressure, the mod controller and key pressure go straight into change lists, which
 * process() renders and adds onto the voices' outputs. process() writes nothing until resize() has
 * given every output a signal, and it runs reset() whenever resetPending is raised.
 */
#include "dsp/engine/TWProcMIDIToSignals.h"

#include "foundation/TWDiagnosticLog.h"

#include "dsp/engine/TWProcFactory.h"
#include "foundation/TWDSPUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

namespace
{
const TWSymbol kBufsize("bufsize");
const TWSymbol kVoices("voices");
const TWSymbol kBend("bend");
const TWSymbol kMod("mod");
const TWSymbol kUnison("unison");
const TWSymbol kGlide("glide");

// The output list {"*"} declares a variable output count instead of fixed names, and
// getOutputIndex() maps a slot word with a number to an index.
const TWProcRegistration<TWProcMIDIToSignals>
    registration("midi_to_signals", {"bufsize", "voices", "bend", "mod", "unison", "glide"}, {}, {"*"});

// Scales a 7-bit MIDI value to 0..1: 127 gives 1.0 and 64 gives about 0.504.
constexpr float inv127 = 1.0f / 127.0f;
// globalGlide is the glide time of the bend, channel-pressure and mod lists, and driftGlide is the
// glide time of each voice's drift list, both set in resize().
constexpr float globalGlide = 0.01f;
constexpr float driftGlide = 10.0f;

// Per-voice drift offsets; only the first numVoices are reachable.
constexpr float driftTable[16] = {0.465f, 0.005f, 0.013f, 0.019f, 0.155f, 0.933f, 0.002f, 0.024f,
                                  0.943f, 0.924f, 0.139f, 0.501f, 0.196f, 0.591f, 0.961f, 0.442f};

// Slot words in output order, so a name's first matching word gives its slot 1..6 within a voice.
const char* const outputWords[TWProcMIDIToSignals::outputsPerVoice] = {"pitch", "amp", "vel",
                                                                       "voice", "mod", "after"};

// mask 0 marks a constant signal, so only sample 0 is written, and an empty signal gets the mask
// alone.
void setConstant(TWSignal& s, float value)
{
    if (s.size > 0)
        s.data[0] = value;
    s.mask = 0;
}
} // namespace

TWProcMIDIToSignals::TWProcMIDIToSignals()
{
    // The note ring holds ringSize 4-byte elements in ringData, and queueNote() writes one word
    // per note event.
    ring.init(static_cast<int>(sizeof(uint32_t)), ringSize, ringData);
    setParam(kVoices, 1.0f);
    // Settles the scale's tables here rather than at the first note on the audio thread.
    scale.noteToRatio(69);
}

float TWProcMIDIToSignals::velAmp(int velocity)
{
    // A linear map of velocity, then squared; the vel output carries this same value as amp.
    const float v = static_cast<float>(velocity) * velocityScale + velocityOffset;
    return v * v;
}

float TWProcMIDIToSignals::pitch(int note)
{
    // log2 of the scale's ratio, so one unit is a doubling of the ratio; notes above 127 are
    // clamped to 127.
    return static_cast<float>(std::log2(scale.noteToRatio(std::min(note, 127))));
}

void TWProcMIDIToSignals::setup()
{
    // The changed flag is taken before the params are read, so the first process() does not rerun
    // doParams() for these same values.
    takeParamsChanged();
    doParams();
}

void TWProcMIDIToSignals::doParams()
{
    // More voices than the proc has records for would index past them.
    const unsigned count = std::min(toU32Sat(getParam(kVoices)), static_cast<unsigned>(numVoices));
    // A change in voice count, or in unison below, makes the next process() silence every voice
    // and free all events.
    if (count != voiceCount)
    {
        voiceCount = count;
        resetPending = true;
    }
    bendRange = getParam(kBend);
    const unsigned controller = toU32Sat(getParam(kMod));
    if (controller != modController)
    {
        // Pending changes of the old controller are dropped so that they are not rendered after
        // the switch.
        modControllerList.clearChanges();
        modController = controller;
    }
    const unsigned u = toU32Sat(getParam(kUnison));
    if (u != (unison ? 1u : 0u))
    {
        unison = u != 0;
        resetPending = true;
    }
    glide = getParam(kGlide);
    // Every voice's pitch glide follows the param, including the voices beyond voiceCount.
    for (TWVoice& v : voices)
        v.pitch.setGlideTime(glide);
}

int TWProcMIDIToSignals::resize()
{
    if (takeParamsChanged())
        doParams();
    // bufsize saturates to unsigned and is then capped at INT32_MAX so the int never turns
    // negative; it sizes every change list.
    const int n = static_cast<int>(std::min<uint32_t>(toU32Sat(getParam(kBufsize)), INT32_MAX));
    const int vectorSize = getContextVectorSize();
    const int rate = getContextSampleRate();

    // A failed signal allocation is reported as memErr, but the rest of the setup still runs.
    int result = noErr;
    for (TWSignal* s : {&pitchBendSignal, &driftSignal, &channelPressureSignal, &modSignal})
        if (s->setDims(vectorSize) == nullptr)
            result = memErr;

    for (TWChangeList* list : {&channelPressureList, &pitchBendList, &modControllerList})
    {
        list->setDims(n);
        list->setSampleRate(rate);
        list->setGlideTime(globalGlide);
    }

    // Every output must be writable before anything is rendered into one.
    for (unsigned k = 1; k <= static_cast<unsigned>(numVoices * outputsPerVoice); ++k)
        if (!hasOutput(k))
            setOutput(k, nullOutput());

    for (int i = 0; i < numVoices; ++i)
    {
        TWVoice& v = voices[i];
        for (TWChangeList* list : {&v.pitch, &v.amp, &v.velocity, &v.mod, &v.pressure, &v.drift})
            list->setDims(n);
        // A pitch of 0 queued at frame 1 and rendered once leaves a defined value in each pitch
        // output; the clearing below then drops the queued change.
        v.pitch.addChange(0.0f, 1);
        v.pitch.writeToSignal(*getOutput(static_cast<unsigned>(outputsPerVoice * i + 1)), 0,
                              static_cast<unsigned>(std::max(vectorSize, 0)), false);
        v.drift.setGlideTime(driftGlide);
    }

    for (TWChangeList* list : {&channelPressureList, &pitchBendList, &modControllerList})
        list->clearChanges();
    // Drift is left out of this clearing, so a drift target survives a resize.
    for (TWVoice& v : voices)
        for (TWChangeList* list : {&v.pitch, &v.amp, &v.velocity, &v.mod, &v.pressure})
            list->clearChanges();
    return result;
}

int TWProcMIDIToSignals::prepareToProcess()
{
    // Outputs take the context's vector size and rate (as every proc's do), but this proc's lists are
    // sized by resize(), which the engine calls once it knows the host's buffer size.
    if (context != nullptr)
    {
        // Missing outputs point at the context's shared null output, which is never resized here.
        TWSignal* nullOut = context->getNullOutput();
        for (TWSignal*& out : outputs)
        {
            if (out == nullptr)
            {
                out = nullOut;
                continue;
            }
            if (out == nullOut)
                continue;
            out->rate = context->sampleRate;
            if (out->setDims(context->vectorSize) == nullptr)
                return memErr;
        }
    }
    // The next process() runs reset(), so processing restarts from silence.
    resetPending = true;
    frameOffset = 0;
    return noErr;
}

void TWProcMIDIToSignals::queueNote(int note, int velocity, int frame)
{
    // Note in bits 0-7, velocity in bits 8-15, frame in bits 16-31: note 60, velocity 100, frame 5
    // gives 60 + 100·256 + 5·65536 = 353340.
    const uint32_t element = (static_cast<uint32_t>(note) & 0xFFu) |
                             ((static_cast<uint32_t>(velocity) & 0xFFu) << 8) |
                             ((static_cast<uint32_t>(frame) & 0xFFFFu) << 16);
    ring.write(&element, 1);
}

void TWProcMIDIToSignals::queueNoteOn(int note, int velocity, int frame) { queueNote(note, velocity, frame); }

// A note off travels as velocity 0, so a note on with velocity 0 also ends the note.
void TWProcMIDIToSignals::queueNoteOff(int note, int /*velocity*/, int frame) { queueNote(note, 0, frame); }

void TWProcMIDIToSignals::setKeyPressure(int note, int value)
{
    const float x = static_cast<float>(static_cast<unsigned>(value)) * inv127;
    // Only the first voiceCount voices that play this note take the pressure.
    for (unsigned i = 0; i < voiceCount; ++i)
        if (voices[i].note == note)
            voices[i].pressure.addChange(x, 1);
}

void TWProcMIDIToSignals::setChannelPressure(int value)
{
    channelPressureList.addChange(static_cast<float>(static_cast<unsigned>(value)) * inv127, 1);
}

void TWProcMIDIToSignals::setPitchBend(int value)
{
    // A 14-bit bend centred at 8192, scaled per side so that 16383 gives +1 and 0 gives −1.
    // Dividing bendRange by 12 puts it in pitch() units: with bendRange 2, a full upward bend adds
    // 2/12 ≈ 0.167.
    const int d = value - 8192;
    const float x = d > 0 ? static_cast<float>(d) / 8191.0f : static_cast<float>(d) / 8192.0f;
    pitchBendList.addChange(x * bendRange / 12.0f, 1);
}

void TWProcMIDIToSignals::setController(int number, int value)
{
    if (static_cast<unsigned>(number) == modController)
        modControllerList.addChange(static_cast<float>(static_cast<unsigned>(value)) * inv127, 1);
}

unsigned TWProcMIDIToSignals::getOutputIndex(TWSymbol name)
{
    // The first outputWords entry that prefixes the text picks the slot, and the name's number,
    // truncated to 16 bits, picks the voice. With outputsPerVoice 6, "amp" numbered 2 gives 6·1 +
    // 2 = 8; an unknown word, or a number of 0 or above voiceCount, gives 0.
    const std::string text = name.toString();
    unsigned k = 0;
    for (unsigned j = 0; j < static_cast<unsigned>(outputsPerVoice); ++j)
    {
        if (text.compare(0, std::strlen(outputWords[j]), outputWords[j]) == 0)
        {
            k = j + 1;
            break;
        }
    }
    const unsigned m = static_cast<uint16_t>(name.getNumber());
    if (k == 0 || m < 1 || m > voiceCount)
        return 0;
    return static_cast<unsigned>(outputsPerVoice) * (m - 1) + k;
}

void TWProcMIDIToSignals::startFresh()
{
    // Unlike reset(), every list is restarted here, drift included, and the shared signals are
    // cleared.
    ring.flush();
    for (int i = 0; i < numEvents; ++i)
        freeEventAt(i);
    for (TWVoice& v : voices)
    {
        v.state = 0;
        v.note = 0;
        for (TWChangeList* list : {&v.pitch, &v.amp, &v.velocity, &v.mod, &v.pressure, &v.drift})
            list->restart();
    }
    for (TWChangeList* list : {&channelPressureList, &pitchBendList, &modControllerList})
        list->restart();
    for (TWSignal* s : {&pitchBendSignal, &driftSignal, &channelPressureSignal, &modSignal})
        s->clear();
    eventCursor = 0;
    voiceCursor = 0;
    eventSerial = 0;
    // A value of −1 makes the next process() pick new drift targets at once.
    driftCounter = -1;
    frameOffset = 0;
    resetPending = true;
}

void TWProcMIDIToSignals::reset(int vectorSize)
{
    // Only pending changes are dropped here; each list is then zeroed and rendered, so every
    // output starts at 0.
    for (TWChangeList* list : {&channelPressureList, &pitchBendList, &modControllerList})
        list->clearChanges();
    ring.flush();
    for (int i = 0; i < numEvents; ++i)
        freeEventAt(i);
    const unsigned frames = static_cast<unsigned>(std::max(vectorSize, 0));
    for (int i = 0; i < numVoices; ++i)
    {
        TWVoice& v = voices[i];
        v.state = 0;
        v.note = 0;
        const unsigned b = static_cast<unsigned>(outputsPerVoice * i);
        TWChangeList* lists[5] = {&v.pitch, &v.amp, &v.velocity, &v.mod, &v.pressure};
        // The output slots of the lists above; slot 4 is the voice number, a constant.
        const unsigned slots[5] = {1, 2, 3, 5, 6};
        for (int j = 0; j < 5; ++j)
        {
            lists[j]->zero();
            lists[j]->writeToSignal(*getOutput(b + slots[j]), 0, frames, false);
        }
        setConstant(*getOutput(b + 4), static_cast<float>(i));
    }
    eventSerial = 0;
    resetPending = false;
}

void TWProcMIDIToSignals::process(int frames)
{
    const int vectorSize = getContextVectorSize();
    const int rate = getContextSampleRate();
    if (takeParamsChanged())
        doParams();
    if (getNumOutputs() < static_cast<unsigned>(numVoices * outputsPerVoice))
        return; // not resized yet: nowhere to write
    // reset() flushes the ring before it is read, so notes queued in the same block as a param
    // change are dropped.
    if (resetPending)
        reset(vectorSize);

    uint32_t element = 0;
    while (ring.read(&element, 1) == 1)
    {
        const int note = static_cast<int>(element & 0xFFu);
        const int velocity = static_cast<int>((element >> 8) & 0xFFu);
        const int frame = static_cast<int>(element >> 16);
        // An out-of-range frame is clamped into the vector: frame 300 in a 256-frame vector lands
        // on 255.
        const int time = std::max(0, std::min(frame, frames - 1));
        if (velocity != 0)
            addNoteOn(note, velocity, time);
        else
            addNoteOff(note, time);
    }

    const unsigned n = static_cast<unsigned>(std::max(frames, 0));
    // start is frameOffset, which prepareToProcess() and startFresh() set to 0.
    const unsigned start = static_cast<unsigned>(std::max(frameOffset, 0));
    pitchBendList.writeToSignal(pitchBendSignal, start, n, false);
    modControllerList.writeToSignal(modSignal, start, n, false);
    channelPressureList.writeToSignal(channelPressureSignal, start, n, false);

    // On the first call, and after more than ten seconds of samples (480000 at 48000 Hz), each
    // active voice glides toward a new drift of 0.004 times its table entry plus 0.002 times
    // randBipolar().
    if (driftCounter < 0 || static_cast<float>(driftCounter) > 10.0f * static_cast<float>(rate))
    {
        for (unsigned i = 0; i < voiceCount; ++i)
            voices[i].drift.addChange(0.004f * driftTable[i] + 0.002f * randBipolar(), 1);
        driftCounter = 0;
    }
    driftCounter += frames;

    for (unsigned i = 0; i < static_cast<unsigned>(numVoices); ++i)
    {
        const unsigned b = static_cast<unsigned>(outputsPerVoice) * i;
        TWVoice& v = voices[i];
        // Voices beyond voiceCount hold constant 0 in every slot, the voice number included.
        if (i >= voiceCount)
        {
            for (unsigned k = 1; k <= static_cast<unsigned>(outputsPerVoice); ++k)
                setConstant(*getOutput(b + k), 0.0f);
            continue;
        }
        TWSignal& pitchOut = *getOutput(b + 1);
        // The pitch slot sums the voice's note pitch, the global bend and the voice's own drift;
        // driftSignal is reused for each voice in turn.
        v.pitch.writeToSignal(pitchOut, start, n, false);
        // Only the frames of this vector: past them each output keeps what it held.
        pitchOut.add(pitchBendSignal, static_cast<int>(n));
        v.drift.writeToSignal(driftSignal, 0, n, false);
        pitchOut.add(driftSignal, static_cast<int>(n));
        v.amp.writeToSignal(*getOutput(b + 2), start, n, false);
        v.velocity.writeToSignal(*getOutput(b + 3), start, n, false);
        setConstant(*getOutput(b + 4), static_cast<float>(i));
        TWSignal& modOut = *getOutput(b + 5);
        // The mod slot carries the global mod controller only: it is zeroed and modSignal is
        // added.
        std::fill_n(modOut.data, std::min(static_cast<int>(n), modOut.size), 0.0f);
        modOut.add(modSignal, static_cast<int>(n));
        TWSignal& afterOut = *getOutput(b + 6);
        // Aftertouch is the voice's key pressure plus the channel pressure.
        v.pressure.writeToSignal(afterOut, start, n, false);
        afterOut.add(channelPressureSignal, static_cast<int>(n));
    }
}

void TWProcMIDIToSignals::freeEventAt(int i)
{
    TWNoteEvent& e = events[i];
    e.note = 0;
    e.velocity = 0;
    e.time = 0;
    // The serial is left as it is, and addNoteOff() compares serials only among held events.
    e.voice = freeEvent;
}

void TWProcMIDIToSignals::releaseVoice(TWVoice& voice, int time)
{
    voice.state = 0;
    // State 0 lets addNoteOn() choose this voice again without stealing it.
    voice.amp.addChange(0.0f, time);
}

void TWProcMIDIToSignals::addNoteOn(int note, int velocity, int time)
{
    int slot = -1;
    int cursor = eventCursor;
    // A circular search for a free event, starting just after the last one taken; when all
    // numEvents are in use, the note is dropped with a message.
    for (int tries = 0; tries < numEvents; ++tries)
    {
        cursor = (cursor + 1) % numEvents;
        if (events[cursor].voice == freeEvent)
        {
            slot = cursor;
            break;
        }
    }
    if (slot < 0)
    {
        // Queued: notes arrive on the audio thread.
        TWDiagnosticLog::post(TWDiagnosticLine() << "TWProcMIDIToSignals::addNoteOn: out of free events!\n");
        return;
    }
    eventCursor = slot;
    TWNoteEvent& event = events[slot];
    event.note = note;
    event.velocity = velocity;
    event.time = time;
    // The event stays held until startVoice() binds it, and the rising serial orders notes by
    // arrival for unison's last-note priority.
    event.voice = heldEvent;
    event.serial = eventSerial++;

    if (unison)
    {
        // In unison, the first event bound to a single voice index is demoted to held before the
        // new note takes all voices.
        for (TWNoteEvent& e : events)
        {
            if (e.voice >= 0)
            {
                e.voice = heldEvent;
                break;
            }
        }
        startVoice(event, allVoices);
        return;
    }

    unsigned v = 0;
    if (voiceCount > 0)
    {
        bool anyFree = false;
        for (unsigned i = 0; i < voiceCount; ++i)
            anyFree = anyFree || voices[i].state == 0;
        if (anyFree)
        {
            for (unsigned tries = 0; tries < voiceCount; ++tries)
            {
                voiceCursor = (voiceCursor + 1) % voiceCount;
                if (voices[voiceCursor].state == 0)
                    break;
            }
            v = voiceCursor;
        }
        else
        {
            for (unsigned i = 1; i < voiceCount; ++i)
                if (voices[i].note > voices[v].note)
                    v = i;
        }
    }

    if (voices[v].state != 0)
    {
        // Stolen: the note it was playing loses its event.
        for (int k = 0; k < numEvents; ++k)
        {
            // The double modulo keeps negative differences in range: cursor 2, k 5, numEvents 8
            // gives (−3 % 8 + 8) % 8 = 5.
            const int i = ((eventCursor - k) % numEvents + numEvents) % numEvents;
            if (events[i].voice == static_cast<int32_t>(v))
            {
                freeEventAt(i);
                break;
            }
        }
    }
    startVoice(event, static_cast<int32_t>(v));
}

void TWProcMIDIToSignals::startVoice(TWNoteEvent& event, int32_t voice)
{
    event.voice = voice;
    const float p = pitch(event.note);
    const float a = velAmp(event.velocity);
    if (voice == allVoices)
    {
        // In unison, every active voice takes the note at its own frame, with no dip to silence.
        for (unsigned i = 0; i < voiceCount; ++i)
        {
            TWVoice& v = voices[i];
            v.state = 1;
            v.note = event.note;
            v.pitch.addChange(p, event.time);
            v.amp.addChange(a, event.time);
            v.velocity.addChange(a, event.time);
        }
        return;
    }
    if (voice < 0 || voice >= numVoices)
        return;
    TWVoice& v = voices[voice];
    v.state = 1;
    v.note = event.note;
    // The amp falls to 0 just before the note, so a stolen voice starts its new note from silence.
    int t = event.time;
    // At time 0 the dip is at frame 0 and the note moves to frame 1; at time 10 the dip is at 9
    // and the note is at 10.
    if (t == 0)
    {
        v.amp.addChange(0.0f, 0);
        t = 1;
    }
    else
        v.amp.addChange(0.0f, t - 1);
    v.pitch.addChange(p, t);
    v.amp.addChange(a, t);
    v.velocity.addChange(a, t);
}

void TWProcMIDIToSignals::addNoteOff(int note, int time)
{
    if (!unison)
    {
        // Without unison, every event and every active voice on this note is released, so repeated
        // note-ons of one note end together.
        for (int i = 0; i < numEvents; ++i)
            if (events[i].note == note)
                freeEventAt(i);
        for (unsigned i = 0; i < voiceCount; ++i)
            if (voices[i].note == note)
                releaseVoice(voices[i], time);
        return;
    }

    int k = -1;
    for (int i = 0; i < numEvents && k < 0; ++i)
        if (events[i].voice != freeEvent && events[i].note == note)
            k = i;
    if (k < 0)
        return;
    for (int i = k + 1; i < numEvents; ++i)
    {
        if (events[i].voice == freeEvent || events[i].note != note)
            continue;
        freeEventAt(i);
        for (unsigned j = 0; j < voiceCount; ++j)
            if (voices[j].note == note)
                releaseVoice(voices[j], 1);
    }
    const int32_t velocity = events[k].velocity;
    const int32_t voice = events[k].voice;
    freeEventAt(k);
    if (voice < 0)
        return;

    // Last-note priority: the newest held event takes over all voices with the released note's
    // velocity at the release frame, and held events with note 0 are freed on the way.
    int chosen = -1;
    for (int i = 0; i < numEvents; ++i)
    {
        if (events[i].voice != heldEvent)
            continue;
        if (events[i].note == 0)
        {
            freeEventAt(i);
            continue;
        }
        if (chosen < 0 || events[i].serial > events[chosen].serial)
            chosen = i;
    }
    if (chosen >= 0)
    {
        events[chosen].velocity = velocity;
        events[chosen].time = time;
        startVoice(events[chosen], allVoices);
        return;
    }
    // With no held note left, every active voice is released.
    for (unsigned j = 0; j < voiceCount; ++j)
        releaseVoice(voices[j], time);
}
