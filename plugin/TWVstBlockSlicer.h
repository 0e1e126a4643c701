#pragma once

// The VST 2.4 effect structure (pluginterfaces/vst2.x/aeffectx.h). Only declared here: JUCE's wrapper,
// which includes this header, reads the interface inside a namespace of its own.
struct AEffect;

// Stands between a VST 2.4 host and an effect's own dispatcher, process calls and host callback, so that
// whatever the host does reaches the effect in a shape it takes:
// - a block size announced as 0 or less is passed on as the processor's default host block, one above the
//   processor's largest buffer as that buffer;
// - a block longer than the block size passed on reaches the effect in slices of at most that size, with
//   the buffer pointers advanced (JUCE's wrapper copies each block into scratch channels that it sizes
//   from the announcement whenever outputs are shared or missing);
// - a null input reads silence, and a null array of inputs or outputs counts as all of them null; a null
//   output, one that repeats an earlier channel's, or one that is a later channel's input, is handed over
//   as a scratch channel of its own, made at resume (so the wrapper makes none while processing), and the
//   host's buffer takes its samples afterwards;
// - one process call at a time reaches the effect: one that overlaps it, on another thread or from a
//   callback inside it, writes silence to every output;
// - from a suspend to the next resume, process calls write silence to every output and reach no effect
//   (the wrapper frees its channel arrays at a suspend); a suspend, resume or close waits for a process
//   call still running on another thread, and one asked from a callback inside a process call is done as
//   that call returns. Until its first resume the effect processes (the wrapper then resumes itself);
// - a rate or block size that changes while the effect is resumed (by the host, or by the wrapper itself
//   at a process call before the host's first resume) reaches it as a suspend, the setting and a resume,
//   so that it counts from the next process call (the wrapper takes either only at a resume); one set from a
//   callback inside a process call while another thread's change is under way is set as that call returns.
//   Before the host's first resume, process calls on other threads write silence while one is passed on;
// - from the moment the host closes the effect no call reaches it (the wrapper frees it inside its close):
//   process calls write silence until the close returns, parameter calls and other opcodes answer 0, and
//   the close waits for the parameter calls inside the effect and for the opcodes inside it that call
//   neither the host nor the wrapper's message thread (queries, and what hosts ask on the audio thread);
// - saves and restores of the state, suspends, resumes and changes of rate or block size reach the effect
//   one at a time, and a close waits for the one under way (a save or restore asked from inside a process
//   call answers 0: what it needs may be held by one that waits for the call); each thread that saves
//   is handed a chunk of its own, which stays until that thread saves again (the wrapper keeps one chunk per
//   effect and replaces it at every save), or once the effect is closed, until the next effect made in its
//   place closes (a thread reads the chunk of a save that the close waited for after the close);
// - opcodes go both ways in the standard numbers, where the interface header numbers them otherwise;
// - an opcode that reads or writes through a null pointer answers 0; the program name opcodes write a
//   terminated name even when the effect writes none;
// - an effect closed with its editor open has its editor closed first; an editor asked to open in no
//   window is not opened; an editor idle without an open editor does not reach the effect;
// - the effect does not declare itself silent in stop (a tail length of 0 only means it is not known).
// Until the host announces a size, the effect is set for the default host block.
class TWVstBlockSlicer
{
public:
    // The interface's host callback (audioMasterCallback).
    using HostCallback = long (*)(AEffect*, int, int, long, void*, float);
    // An effect's entry point, which makes an effect for a host callback.
    using EntryPoint = AEffect* (*)(HostCallback);

    // Makes an effect through the entry point for the host, and puts the slicer in front of it and of the
    // host (null stays null). The effect calls the host through the slicer from its making on.
    static AEffect* makeEffect(HostCallback host, EntryPoint entryPoint);
};
