/*
 * Shared editor-test fixtures: a graph description with a patch bay and a family of numbered
 * parameters, and a factory for processors that are prepared with their change queue drained. They
 * also include a counter that drains and counts queued codes, a listener that logs as strings what
 * a host is told, and an editor subclass that adds preset and scale buttons.
 */
#pragma once

#include "editor/TWPluginEditor.h"
#include "plugin/TWPluginProcessor.h"
#include "tests/support/StdoutCapture.h"
#include "widgets/TWTextButton.h"

#include <memory>
#include <string>
#include <vector>

namespace edtest
{
// A graph with a patch bay where the engine looks for one, and a family of four numbered parameters for
// the multi-widgets besides "level".
inline const char* const familyDescription = R"(<?xml version="1.0" ?>
<rootproc>
  <proc class="container" name="voices">
    <proc class="container" name="voice#1">
      <proc class="thru" name="src"/>
      <proc class="matrix" name="patcher"/>
      <proc class="thru" name="dst"/>
      <connect from="src" output="out" to="patcher" input="4"/>
      <connect from="patcher" output="4" to="dst" input="in"/>
    </proc>
  </proc>
  <proc class="param_to_sig" name="p0"/>
  <proc class="param_to_sig" name="p1"/>
  <proc class="param_to_sig" name="p2"/>
  <proc class="param_to_sig" name="p3"/>
  <proc class="param_to_sig" name="p4"/>
  <proc class="param_to_sig" name="p5"/>
  <param proc="p0" param="in" alias="level"><range low="0." high="1." interval="0.01"/><default value="0.5"/></param>
  <param proc="p1" param="in" alias="bar"><range low="0." high="1." interval="0.01"/><default value="0"/></param>
  <param proc="p2" param="in" alias="bar#1"><range low="0." high="1." interval="0.01"/><default value="0"/></param>
  <param proc="p3" param="in" alias="bar#2"><range low="0." high="1." interval="0.01"/><default value="0"/></param>
  <param proc="p4" param="in" alias="bar#3"><range low="0." high="1." interval="0.01"/><default value="0"/></param>
  <param proc="p5" param="in" alias="span"><range low="2." high="5." interval="1"/><default value="2"/></param>
</rootproc>)";

// A processor whose graph is built, with its change queue emptied.
inline std::unique_ptr<TWPluginProcessor> preparedProcessor(const char* description = nullptr)
{
    // The capture keeps the graph build's printing out of the test output.
    twtest::StdoutCapture quiet;
    auto p = description != nullptr ? std::make_unique<TWPluginProcessor>(juce::String(description))
                                    : std::make_unique<TWPluginProcessor>();
    // Channel layout and rate are set before prepareToPlay, which prepares at 44100 Hz with
    // 512-sample blocks.
    p->setPlayConfigDetails(2, 2, 44100.0, 512);
    p->prepareToPlay(44100.0, 512);
    int code;
    // Preparing queues parameter changes; draining them here means a test sees only the codes its
    // own steps cause.
    while (p->popParameterChange(code))
    {
    }
    return p;
}

inline int queuedCodes(TWPluginProcessor& p)
{
    // Counting drains the queue, so a second call straight after returns 0.
    int n = 0, code;
    while (p.popParameterChange(code))
        ++n;
    return n;
}

// Records what the host is told, in order: "begin i", "value i v", "end i".
class HostRecorder : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        // The value is written with two decimals, so entries read like "value 1 0.80".
        events.push_back("value " + std::to_string(index) + " " + juce::String(value, 2).toStdString());
    }
    // Changes other than parameter values are ignored and not recorded.
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        events.push_back("begin " + std::to_string(index));
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        events.push_back("end " + std::to_string(index));
    }
    std::vector<std::string> events;
};
// An editor with both menu buttons, as a product editor would make them.
class MenuEditor : public TWPluginEditor
{
public:
    explicit MenuEditor(TWPluginProcessor* p) : TWPluginEditor(p)
    {
        presetButton = new TWTextButton("preset");
        scaleButton = new TWTextButton("scale");
        // Each button is shown and reports its clicks to the editor, which acts as their listener.
        for (auto* b : {presetButton, scaleButton})
        {
            addAndMakeVisible(b);
            b->addListener(this);
        }
        setSize(300, 96);
    }
    TWTextButton* preset() const { return presetButton; }
    TWTextButton* scale() const { return scaleButton; }
    // Exposes the base editor's scaleDir so that it can be read from outside.
    const juce::String& dir() const { return scaleDir; }
};
} // namespace edtest
