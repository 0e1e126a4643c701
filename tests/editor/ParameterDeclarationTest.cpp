// One reading of a parameter's declaration: what a host reads through the processor (range, default,
// value) and the range a dial shows are the same and finite, before the graph exists and after.

#include "editor/TWPluginEditor.h"
#include "tests/editor/EditorTestSupport.h"
#include "widgets/TWSlider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

namespace
{
using edtest::preparedProcessor;

std::string describe(const std::string& paramChildren)
{
    return R"(<?xml version="1.0" ?><rootproc><proc class="param_to_sig" name="p"/>
        <param proc="p" param="in" alias="level">)" +
           paramChildren + "</param></rootproc>";
}

TEST(ParameterDeclaration, HostAndDialReadOddDeclarationsAlike)
{
    struct Row
    {
        const char* children;
        float low, high, defaultValue; // as the dial shows them
    };
    const Row rows[] = {
        {R"(<range low="0" high="1" log="1"/>)", 0.01f, 1.0f, 0.01f}, // log from 0 starts at the interval
        {R"(<range low="nan" high="1"/><default value="nan"/>)", 0.0f, 1.0f, 0.0f},
        {R"(<range low="0" high="inf"/><default value="0.5"/>)", 0.0f, 0.0f, 0.0f}, // "inf" is no number
        {R"(<range low="0.2" high="0.8"/>)", 0.2f, 0.8f, 0.2f}, // no default: the range's low end
        {R"(<range low="0" high="1"/><default value="+0.5"/>)", 0.0f, 1.0f, 0.5f},
        {R"(<range low="0" high="1"/><default value="inf"/>)", 0.0f, 1.0f, 0.0f},
        {R"(<range low="-1e39" high="1e999"/>)", -FLT_MAX, FLT_MAX, 0.0f}, // beyond a float: its largest
        {R"(<default value="3"/><range low="1" high="-1"/>)", 1.0f, -1.0f, 1.0f}, // a reversed range
    };
    for (const Row& row : rows)
    {
        const std::string description = describe(row.children);
        std::unique_ptr<TWPluginProcessor> unprepared;
        {
            twtest::StdoutCapture quiet;
            unprepared = std::make_unique<TWPluginProcessor>(juce::String(description));
        }
        auto prepared = preparedProcessor(description.c_str());
        for (TWPluginProcessor* p : {unprepared.get(), prepared.get()})
        {
            const std::string what = std::string(row.children) + (p == prepared.get() ? " prepared" : "");
            TWPluginEditor editor(p);
            const TWSlider* dial = editor.makeKnob("k", "level", juce::Colours::white, 20, 20, 1, {});
            bool enabled = false;
            const double dialDefault = dial->getDoubleClickValue(enabled);
            EXPECT_EQ(dial->getMinimum(), row.low) << what;
            EXPECT_EQ(dial->getMaximum(), row.high) << what;
            EXPECT_EQ(dialDefault, row.defaultValue) << what;

            EXPECT_EQ(p->getParameterMin(0), dial->getMinimum()) << what;
            EXPECT_EQ(p->getParameterMax(0), dial->getMaximum()) << what;
            EXPECT_EQ(p->getParameterDefaultValue(0), dialDefault) << what;
            EXPECT_EQ(p->getParameter(0), dialDefault) << what;
            for (float v : {p->getParameterMin(0), p->getParameterMax(0), p->getParameterDefaultValue(0),
                            p->getParameter(0)})
                EXPECT_TRUE(std::isfinite(v)) << what;

            // A host's value is held to the range the dial keeps its own to (at or below the zero
            // threshold both store 0).
            const auto held = [dial](float end) { return end <= dial->getZeroThreshold() ? 0.0f : end; };
            p->setParameter(0, -FLT_MAX);
            EXPECT_EQ(p->getParameter(0), held(std::min(row.low, row.high))) << what;
            p->setParameter(0, FLT_MAX);
            EXPECT_EQ(p->getParameter(0), held(std::max(row.low, row.high))) << what;
        }
    }
}
} // namespace
