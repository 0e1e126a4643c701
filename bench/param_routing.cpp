// Cost of setting one published param, as a host does on its audio thread: the record's value and the
// route along its target path to the param of each proc it names. Rows: a proc in a sub-container, every
// copy of a proc in a "multiple" (4 copies), one copy, one copy's inner proc, and every copy's inner proc.
#include "dsp/engine/TWProcContainer.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <iostream>

namespace
{
const char* const description = R"(<rootproc>
  <proc class="container" name="c"><proc class="param_to_sig" name="p"/></proc>
  <proc class="multiple" name="m" copies="4">
    <proc class="param_to_sig" name="a"/>
    <proc class="container" name="v"><proc class="param_to_sig" name="p"/></proc>
  </proc>
  <param proc="c/p" param="in" alias="plain"/>
  <param proc="m/a" param="in" alias="every_copy"/>
  <param proc="m/a#2" param="in" alias="one_copy"/>
  <param proc="m/v#3/p" param="in" alias="one_copy_inner"/>
  <param proc="m/v#*/p" param="in" alias="every_copy_inner"/>
</rootproc>)";

void setPublishedParam(benchmark::State& state)
{
    TWProcContainer root;
    root.makeRoot();
    {
        std::streambuf* saved = std::cout.rdbuf(nullptr); // build lines are not part of the figures
        juce::XmlDocument document{juce::String(description)};
        if (std::unique_ptr<juce::XmlElement> element = document.getDocumentElement())
            root.buildGraph(*element);
        std::cout.rdbuf(saved);
    }
    const int index = static_cast<int>(state.range(0));
    if (index >= root.getNumPublishedParams())
    {
        state.SkipWithError("param not published");
        return;
    }
    state.SetLabel(root.getParamPtr(index)->getAlias().toString());
    float value = 0.25f;
    for (auto _ : state)
    {
        root.setPublishedParam(index, value);
        value = 0.75f - value;
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK(setPublishedParam)->DenseRange(0, 4);
