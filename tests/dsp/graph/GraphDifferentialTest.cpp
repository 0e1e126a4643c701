// Seeded random graphs run six ways against a reference, bit for bit: flat, wrapped in a container, with
// a run of their procs moved into a sub-container, inside a three-copy multiple, resampled by 2 around
// that sub-container, and copied whole as a container. The reference runs each proc alone in the same
// order, with buffers of its own. Pipes may run back (to an earlier proc or the same one), vectors may be
// short or empty, the inputs carry constants and samples, published params change between vectors (past
// their range too, or to NaN), and halfway the root is prepared again for another vector size and rate.
// Pooled buffers, nesting, resampling and the copies' sums must change nothing a proc computes.

#include "dsp/engine/TWProcContainer.h"
#include "dsp/engine/TWProcFactory.h"
#include "tests/support/StdoutCapture.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr int sampleRate = 44100;

struct ProcClass
{
    const char* key;
    std::vector<const char*> inputs; // in index order
    std::vector<const char*> outputs;
    std::vector<std::pair<const char*, std::vector<float>>> params; // each set to one of its values
    bool variable = false;                                          // "*" inputs and outputs
};

const std::vector<float> times{0.0f, 0.0005f, 0.003f};

// Every proc class of the library that runs on its own inputs and params. Left out: the structural
// classes, the engine's own procs, those that print or draw, those that draw random numbers from the
// shared generator, and the named delay lines (they look each other up by name).
const std::vector<ProcClass>& classes()
{
    static const std::vector<ProcClass> all{
        {"thru", {"in"}, {"out"}, {}},
        {"abs", {"in"}, {"out"}, {}},
        {"exp2", {"in"}, {"out"}, {}},
        {"dxdt", {"in"}, {"out"}, {}},
        {"add", {"in1", "in2"}, {"out"}, {}},
        {"subtract", {"in1", "in2"}, {"out"}, {}},
        {"multiply", {"in1", "in2"}, {"out"}, {}},
        {"divide", {"in1", "in2"}, {"out"}, {}},
        {"multiply_add", {"m1", "m2", "a1"}, {"out"}, {}},
        {"fade", {"in1", "in2", "mix"}, {"out"}, {}},
        {"fade_bipolar", {"in1", "in2", "in3", "mix"}, {"out"}, {}},
        {"pan", {"in", "pan"}, {"out_l", "out_r"}, {}},
        {"clamp", {"in"}, {"out"}, {{"min", {-1.0f, 0.0f}}, {"max", {0.5f, 1.0f}}}},
        {"clamp_signal", {"in", "min", "max"}, {"out"}, {}},
        {"cubic_distort", {"in", "distort"}, {"out"}, {}},
        {"square_shaper", {"in", "fmax"}, {"out"}, {}},
        {"pow", {"base", "exponent"}, {"out"}, {}},
        {"quantize", {"in"}, {"out"}, {{"on", {0.0f, 1.0f}}}},
        {"fm_bandwidth", {"c", "m", "i"}, {"out"}, {}},
        {"sum", {"1", "2", "3"}, {"out"}, {}, true},
        {"matrix", {"1", "2"}, {"1", "2"}, {{"in", {0.0f, 1.0f, 2.0f}}, {"out", {0.0f, 1.0f, 2.0f}}}, true},
        {"sample_rate", {}, {"out", "inv_out"}, {}},
        {"param_to_sig", {}, {"out"}, {{"in", {0.0f, 0.5f, -3.0f, 1000.0f}}}},
        {"warp",
         {"in"},
         {"out"},
         {{"mode", {4.0f, 4.0f, 0.0f}},
          {"a", {0.0f, 10.0f}},
          {"b", {3.0f, 66.0f}},
          {"c", {1.0f, 16.0f}},
          {"d", {8.0f, 16.0f}},
          {"e", {0.0f, 4.0f, 8.0f}},
          {"f", {0.0f, 8.0f}},
          {"g", {0.0f}},
          {"h", {6.2831855f}}}},
        {"onepole",
         {"in"},
         {"out"},
         {{"time", times}, {"frequency", {0.0f, 100.0f, 5000.0f}}, {"gain", {0.0f, 0.5f, 1.0f}}}},
        {"allpass", {"in"}, {"out"}, {{"time", times}, {"gain", {0.0f, 0.5f, -0.7f}}}},
        {"biquad", {"in", "frequency", "q"}, {"out"}, {{"mode", {0.0f, 1.0f, 2.0f, 3.0f, 4.0f}}}},
        {"dc_blocker", {"in"}, {"out"}, {{"f", {0.0f, 10.0f, 1000.0f}}}},
        {"svf", {"in", "frequency", "q", "mix"}, {"out"}, {}},
        {"zindra_filter", {"in", "frequency", "q", "mix"}, {"out"}, {{"mode", {0.0f, 1.0f, 2.0f, 3.0f}}}},
        {"lopass_gate", {"in", "level"}, {"out"}, {{"mode", {0.0f, 1.0f, 2.0f}}}},
        {"vactrol", {"in"}, {"out"}, {{"decay", {0.0f, 0.5f, 5.0f}}}},
        {"one_vector_delay", {"in"}, {"out"}, {}},
        {"delay", {"in", "delay"}, {"out"}, {{"length", times}, {"order", {0.0f, 1.0f, 3.0f}}}},
        {"upsample", {"in"}, {"out"}, {{"ratio", {1.0f, 2.0f, 4.0f}}}},
        {"downsample",
         {"in"},
         {"out"},
         {{"ratio", {1.0f, 2.0f, 4.0f}}, {"order", {2.0f, 12.0f}}, {"steep", {0.0f, 1.0f}}}},
        {"sine_osc", {"frequency", "phase"}, {"out"}, {{"gain", {0.0f, 1.0f}}}},
        {"phasor", {"frequency", "reset"}, {"out", "period"}, {{"mode", {0.0f, 1.0f}}}},
        {"glide", {"in"}, {"out"}, {{"time", times}}},
        {"peak", {"in"}, {"out"}, {{"time", times}}},
        {"rms", {"in"}, {"out"}, {{"time", times}}},
        {"envelope",
         {"in", "delay", "attack", "decay", "sustain", "release", "repeat"},
         {"out"},
         {{"xvel", {0.0f, 1.0f}}}},
    };
    return all;
}

// An output or an input of proc `proc`, numbered from 1.
struct Port
{
    int proc = 0;
    unsigned index = 0;
    bool operator<(const Port& o) const { return proc != o.proc ? proc < o.proc : index < o.index; }
    bool operator==(const Port& o) const { return proc == o.proc && index == o.index; }
};

struct GraphProc
{
    const ProcClass* cls = nullptr;
    std::vector<std::pair<const char*, float>> params;
    unsigned numInputs = 0; // as compiling makes them: the class's count, or the highest fed for "*"
    unsigned numOutputs = 0;
};

struct Graph
{
    int vector = 0;
    std::vector<GraphProc> procs;
    std::vector<std::pair<Port, Port>> pipes; // output -> input
    std::vector<Port> rootInputs;             // root input k + 1 feeds this input
    std::vector<Port> rootOutputs;            // root output k + 1 is this output
    int subFirst = 0, subEnd = 0;             // the procs moved into the sub-container
};

Graph randomGraph(std::mt19937& rng)
{
    auto pick = [&rng](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    auto chance = [&rng](double p) { return std::bernoulli_distribution(p)(rng); };
    static const int vectors[] = {1, 3, 8, 16, 64};

    Graph g;
    g.vector = vectors[pick(5)];
    const size_t n = 2 + pick(7);
    for (size_t p = 0; p < n; ++p)
    {
        GraphProc drawn;
        drawn.cls = &classes()[pick(classes().size())];
        for (const auto& [name, values] : drawn.cls->params)
            drawn.params.emplace_back(name, values[pick(values.size())]);
        drawn.numInputs = drawn.cls->variable ? 0 : static_cast<unsigned>(drawn.cls->inputs.size());
        drawn.numOutputs = drawn.cls->variable ? 0 : static_cast<unsigned>(drawn.cls->outputs.size());
        g.procs.push_back(drawn);
    }
    // Any output may feed an input: a later proc, an earlier one or the proc itself.
    std::vector<Port> outputs;
    for (size_t p = 0; p < n; ++p)
        for (unsigned k = 1; k <= g.procs[p].cls->outputs.size(); ++k)
            outputs.push_back({static_cast<int>(p), k});
    auto used = [&g](const Port& out)
    {
        GraphProc& s = g.procs[static_cast<size_t>(out.proc)];
        s.numOutputs = std::max(s.numOutputs, out.index);
    };
    for (size_t p = 0; p < n; ++p)
        for (unsigned k = 1; k <= g.procs[p].cls->inputs.size(); ++k)
        {
            const Port in{static_cast<int>(p), k};
            const double r = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
            if (r < 0.3)
                continue;
            if (r < 0.5)
                g.rootInputs.push_back(in);
            else
            {
                const Port out = outputs[pick(outputs.size())];
                g.pipes.push_back({out, in});
                used(out);
            }
            GraphProc& s = g.procs[p];
            s.numInputs = std::max(s.numInputs, k);
        }
    for (const Port& out : outputs)
        if (chance(0.35))
            g.rootOutputs.push_back(out);
    if (g.rootOutputs.empty())
        g.rootOutputs.push_back(outputs.back());
    for (const Port& out : g.rootOutputs)
        used(out);
    g.subFirst = static_cast<int>(pick(n));
    g.subEnd = g.subFirst + 1 + static_cast<int>(pick(n - static_cast<size_t>(g.subFirst)));
    return g;
}

std::string number(float v)
{
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, v);
    return std::string(text, result.ptr);
}

std::string procName(int p) { return "p" + std::to_string(p); }

std::string inputName(const Graph& g, const Port& in)
{
    return g.procs[static_cast<size_t>(in.proc)].cls->inputs[in.index - 1];
}

std::string outputName(const Graph& g, const Port& out)
{
    return g.procs[static_cast<size_t>(out.proc)].cls->outputs[out.index - 1];
}

std::string procElements(const Graph& g, int first, int end)
{
    std::string text;
    for (int p = first; p < end; ++p)
    {
        const GraphProc& s = g.procs[static_cast<size_t>(p)];
        text += "<proc class=\"" + std::string(s.cls->key) + "\" name=\"" + procName(p) + "\"";
        for (const auto& [name, value] : s.params)
            text += " " + std::string(name) + "=\"" + number(value) + "\"";
        text += "/>\n";
    }
    return text;
}

std::string connect(const std::string& from, const std::string& output, const std::string& to,
                    const std::string& input)
{
    return "<connect from=\"" + from + "\" output=\"" + output + "\" to=\"" + to + "\" input=\"" + input +
           "\"/>\n";
}

std::string publish(const char* tag, const std::string& proc, const char* port, const std::string& name,
                    const std::string& alias)
{
    return "<" + std::string(tag) + " proc=\"" + proc + "\" " + port + "=\"" + name + "\" alias=\"" + alias +
           "\"/>\n";
}

// The whole graph as the children of one container: its procs, pipes, and its inputs and outputs
// published as i1, i2 ... and o1, o2 ...
std::string wholeGraph(const Graph& g)
{
    std::string text = procElements(g, 0, static_cast<int>(g.procs.size()));
    for (const auto& [out, in] : g.pipes)
        text += connect(procName(out.proc), outputName(g, out), procName(in.proc), inputName(g, in));
    for (size_t k = 0; k < g.rootInputs.size(); ++k)
        text += publish("input", procName(g.rootInputs[k].proc), "input", inputName(g, g.rootInputs[k]),
                        "i" + std::to_string(k + 1));
    for (size_t k = 0; k < g.rootOutputs.size(); ++k)
        text += publish("output", procName(g.rootOutputs[k].proc), "output", outputName(g, g.rootOutputs[k]),
                        "o" + std::to_string(k + 1));
    return text;
}

// The inputs i1, i2 ... and outputs o1, o2 ... of proc w published again under the same aliases.
std::string republished(const Graph& g, const std::string& w)
{
    std::string text;
    for (size_t k = 0; k < g.rootInputs.size(); ++k)
        text += publish("input", w, "input", "i" + std::to_string(k + 1), "i" + std::to_string(k + 1));
    for (size_t k = 0; k < g.rootOutputs.size(); ++k)
        text += publish("output", w, "output", "o" + std::to_string(k + 1), "o" + std::to_string(k + 1));
    return text;
}

// A graph's children (its inputs and outputs published as i1 ... and o1 ...) inside one proc "w" of
// class cls (extra attributes attrs), published again by the container around it.
std::string wrapped(const Graph& g, const std::string& children, const char* cls, const std::string& attrs)
{
    return "<proc class=\"" + std::string(cls) + "\" name=\"w\"" + attrs + ">\n" + children + "</proc>\n" +
           republished(g, "w");
}

// The graph's children with procs subFirst .. subEnd - 1 in the sub-container "s"; pipes that cross its
// edge go through inputs x1, x2 ... and outputs y1, y2 ... that it publishes.
std::string withSubContainer(const Graph& g)
{
    auto inside = [&g](int p) { return p >= g.subFirst && p < g.subEnd; };
    std::map<Port, std::string> sOutputs; // an inner output -> its alias on s
    std::string sText = procElements(g, g.subFirst, g.subEnd);
    std::string rootText;
    int inputs = 0;
    auto sOutput = [&](const Port& out)
    {
        auto it = sOutputs.find(out);
        if (it != sOutputs.end())
            return it->second;
        const std::string alias = "y" + std::to_string(sOutputs.size() + 1);
        sText += publish("output", procName(out.proc), "output", outputName(g, out), alias);
        return sOutputs[out] = alias;
    };
    auto sInput = [&](const Port& in)
    {
        const std::string alias = "x" + std::to_string(++inputs);
        sText += publish("input", procName(in.proc), "input", inputName(g, in), alias);
        return alias;
    };
    for (const auto& [out, in] : g.pipes)
    {
        if (inside(out.proc) && inside(in.proc))
            sText += connect(procName(out.proc), outputName(g, out), procName(in.proc), inputName(g, in));
        else
        {
            const std::string from = inside(out.proc) ? "s" : procName(out.proc);
            const std::string output = inside(out.proc) ? sOutput(out) : outputName(g, out);
            const std::string to = inside(in.proc) ? "s" : procName(in.proc);
            const std::string input = inside(in.proc) ? sInput(in) : inputName(g, in);
            rootText += connect(from, output, to, input);
        }
    }
    for (size_t k = 0; k < g.rootInputs.size(); ++k)
    {
        const Port& in = g.rootInputs[k];
        const std::string alias = "i" + std::to_string(k + 1);
        if (inside(in.proc))
            rootText += publish("input", "s", "input", sInput(in), alias);
        else
            rootText += publish("input", procName(in.proc), "input", inputName(g, in), alias);
    }
    for (size_t k = 0; k < g.rootOutputs.size(); ++k)
    {
        const Port& out = g.rootOutputs[k];
        const std::string alias = "o" + std::to_string(k + 1);
        if (inside(out.proc))
            rootText += publish("output", "s", "output", sOutput(out), alias);
        else
            rootText += publish("output", procName(out.proc), "output", outputName(g, out), alias);
    }
    return procElements(g, 0, g.subFirst) + "<proc class=\"container\" name=\"s\">\n" + sText + "</proc>\n" +
           procElements(g, g.subEnd, static_cast<int>(g.procs.size())) + rootText;
}

// Every param of the graph's procs but a resampler's "ratio", published by the root as q0, q1 ... over
// a range one wider than the values it may take, its default the value the proc was given.
struct PublishedParam
{
    int proc;
    const char* name;
    float value, low, high;
    const std::vector<float>* values;
};

std::vector<PublishedParam> publishedParams(const Graph& g)
{
    std::vector<PublishedParam> params;
    for (size_t p = 0; p < g.procs.size(); ++p)
    {
        const GraphProc& s = g.procs[p];
        for (size_t k = 0; k < s.params.size(); ++k)
        {
            const auto& values = s.cls->params[k].second;
            if (std::strcmp(s.params[k].first, "ratio") != 0)
                params.push_back({static_cast<int>(p), s.params[k].first, s.params[k].second,
                                  *std::min_element(values.begin(), values.end()) - 1.0f,
                                  *std::max_element(values.begin(), values.end()) + 1.0f, &values});
        }
    }
    return params;
}

// The "param" elements of those params, for procs reached through path prefix (and "s/" for the procs
// of the sub-container when sub is set).
std::string paramElements(const Graph& g, const std::vector<PublishedParam>& params,
                          const std::string& prefix, bool sub)
{
    std::string text;
    for (size_t k = 0; k < params.size(); ++k)
    {
        const PublishedParam& q = params[k];
        const bool inSub = sub && q.proc >= g.subFirst && q.proc < g.subEnd;
        text += "<param proc=\"" + prefix + (inSub ? "s/" : "") + procName(q.proc) + "\" param=\"" + q.name +
                "\" alias=\"q" + std::to_string(k) + "\"><range low=\"" + number(q.low) + "\" high=\"" +
                number(q.high) + "\"/><default value=\"" + number(q.value) + "\"/></param>\n";
    }
    return text;
}

class Root : public TWProcContainer
{
public:
    explicit Root(int vector)
    {
        makeRoot();
        setSampleRate(sampleRate);
        setVectorSize(vector);
    }
    // Prepared again, as the engine prepares its root, for another vector size and rate.
    bool prepare(int vector, int rate)
    {
        setVectorSize(vector);
        setSampleRate(rate);
        const bool ready = prepareToProcess() == 0;
        clear();
        return ready;
    }
};

// The graph built from a description and run by a root container, as the engine runs its root.
struct GraphRun
{
    GraphRun(const std::string& description, int vector, std::vector<std::unique_ptr<TWSignal>>& inputs)
        : root(vector)
    {
        juce::XmlDocument document{juce::String(description)};
        std::unique_ptr<juce::XmlElement> element = document.getDocumentElement();
        if (element == nullptr)
            return;
        root.buildGraph(*element);
        root.compile();
        for (size_t k = 0; k < inputs.size(); ++k)
            root.setInput(static_cast<unsigned>(k + 1), inputs[k].get());
        ready = root.prepare(vector, sampleRate);
    }
    Root root;
    bool ready = false;
};

// How a variant runs the graph: each proc as `copies` copies whose outputs later procs read summed, the
// whole graph resampled by `ratio` and copied `graphCopies` times with the outputs summed.
struct Shape
{
    int copies = 1;
    int ratio = 1;
    int graphCopies = 1;
};

// Adds `copies` times what signal y holds over frames into sum, as a multiple sums its copies (every
// copy computes the same).
void sumCopies(const TWSignal& y, int copies, int frames, TWSignal& sum)
{
    for (int i = 0; i < frames; ++i)
    {
        float v = 0.0f;
        for (int c = 0; c < copies; ++c)
            v += y.data[i & y.mask];
        sum.data[i] = v;
    }
    sum.mask = -1;
}

// Each proc alone, in order, with outputs of its own, run as the shape says: an upsampler for each input
// and a downsampler for each output when resampled.
struct Reference
{
    Reference(const Graph& g, Shape shape, std::vector<std::unique_ptr<TWSignal>>& inputs)
        : context(g.vector * shape.ratio), shape(shape)
    {
        context.setSampleRate(sampleRate * shape.ratio);
        auto make = [this](const char* key, const std::string& name,
                           const std::vector<std::pair<const char*, float>>& params, unsigned numInputs,
                           unsigned numOutputs)
        {
            TWProcPtr proc = context.newProc(TWSymbol(key), TWSymbol(name.c_str()));
            for (const auto& [param, value] : params)
                proc->setParam(TWSymbol(param), value);
            proc->setup();
            proc->resizeInputs(numInputs);
            proc->resizeOutputs(numOutputs);
            std::vector<std::unique_ptr<TWSignal>> own;
            for (unsigned k = 1; k <= numOutputs; ++k)
            {
                own.push_back(std::make_unique<TWSignal>());
                proc->setOutput(k, own.back().get());
            }
            return std::pair{proc, std::move(own)};
        };
        const std::vector<std::pair<const char*, float>> resampling{
            {"ratio", static_cast<float>(shape.ratio)}};
        for (size_t p = 0; p < g.procs.size(); ++p)
        {
            const GraphProc& s = g.procs[p];
            auto [proc, own] =
                make(s.cls->key, procName(static_cast<int>(p)), s.params, s.numInputs, s.numOutputs);
            procs.push_back(proc);
            std::vector<std::unique_ptr<TWSignal>> sums;
            for (size_t k = 0; k < own.size(); ++k)
                sums.push_back(std::make_unique<TWSignal>());
            outputs.push_back(std::move(own));
            summed.push_back(std::move(sums));
        }
        for (const auto& [out, in] : g.pipes)
            procs[static_cast<size_t>(in.proc)]->setInput(in.index, read(out));
        for (size_t k = 0; k < g.rootInputs.size(); ++k)
        {
            const TWSignal* feed = inputs[k].get();
            if (shape.ratio > 1)
            {
                auto [up, own] = make("upsample", "up" + std::to_string(k), resampling, 1, 1);
                up->setInput(1, feed);
                feed = own[0].get();
                upsamplers.push_back(up);
                resampled.push_back(std::move(own[0]));
            }
            procs[static_cast<size_t>(g.rootInputs[k].proc)]->setInput(g.rootInputs[k].index, feed);
        }
        for (size_t k = 0; k < g.rootOutputs.size(); ++k)
        {
            const TWSignal* result = read(g.rootOutputs[k]);
            if (shape.ratio > 1)
            {
                auto [down, own] = make("downsample", "down" + std::to_string(k), resampling, 1, 1);
                down->setInput(1, result);
                result = own[0].get();
                downsamplers.push_back(down);
                resampled.push_back(std::move(own[0]));
            }
            results.push_back(result);
            finals.push_back(std::make_unique<TWSignal>());
        }
        ready = prepare(g.vector, sampleRate);
    }

    // What the root does when it is prepared again.
    bool prepare(int vector, int rate)
    {
        context.setVectorSize(vector * shape.ratio);
        context.setSampleRate(rate * shape.ratio);
        bool ok = true;
        for (const auto& list : {procs, upsamplers, downsamplers})
            for (const TWProcPtr& proc : list)
            {
                ok = proc->prepareToProcess() == 0 && ok;
                proc->clearOutputsAndState();
            }
        // The downsamplers write the outer rate.
        for (const TWProcPtr& down : downsamplers)
            down->getOutput(1)->setDims(vector);
        for (auto& sums : summed)
            for (auto& sum : sums)
                sum->setDims(vector * shape.ratio);
        for (auto& f : finals)
            f->setDims(vector);
        return ok;
    }

    // What later procs read of an output.
    const TWSignal* read(const Port& out) const
    {
        const auto& signals = shape.copies > 1 ? summed : outputs;
        return signals[static_cast<size_t>(out.proc)][out.index - 1].get();
    }

    void process(int frames)
    {
        const int inner = frames * shape.ratio;
        for (const TWProcPtr& up : upsamplers)
            up->process(inner);
        for (size_t p = 0; p < procs.size(); ++p)
        {
            procs[p]->resetOutputMasks();
            procs[p]->process(inner);
            if (shape.copies > 1)
                for (size_t k = 0; k < outputs[p].size(); ++k)
                    sumCopies(*outputs[p][k], shape.copies, inner, *summed[p][k]);
        }
        for (const TWProcPtr& down : downsamplers)
            down->process(inner);
        for (size_t k = 0; k < results.size(); ++k)
        {
            if (shape.graphCopies > 1)
                sumCopies(*results[k], shape.graphCopies, frames, *finals[k]);
            else
                finals[k]->copy(*results[k], frames);
        }
    }

    Root context;
    Shape shape;
    bool ready = true;
    std::vector<TWProcPtr> procs, upsamplers, downsamplers;
    std::vector<std::vector<std::unique_ptr<TWSignal>>> outputs, summed;
    std::vector<std::unique_ptr<TWSignal>> resampled, finals;
    std::vector<const TWSignal*> results;
};

bool sameBits(float a, float b)
{
    if (std::isnan(a) && std::isnan(b))
        return true;
    return std::memcmp(&a, &b, sizeof a) == 0;
}

float feedValue(std::mt19937& rng)
{
    static const float special[] = {0.0f,   -0.0f,   1.0f,     -1.0f,    1e-40f,    1e30f,
                                    -1e30f, FLT_MAX, -FLT_MAX, INFINITY, -INFINITY, NAN};
    if (std::bernoulli_distribution(0.03)(rng))
        return special[std::uniform_int_distribution<size_t>(0, std::size(special) - 1)(rng)];
    return std::uniform_real_distribution<float>(-1.5f, 1.5f)(rng);
}

// A value for a published param: mostly one it may take, sometimes one past its range, or NaN.
float paramValue(const PublishedParam& q, std::mt19937& rng)
{
    switch (std::uniform_int_distribution<int>(0, 7)(rng))
    {
    case 0:
        return q.high + 3.0f;
    case 1:
        return -INFINITY;
    case 2:
        return NAN;
    default:
        return (*q.values)[std::uniform_int_distribution<size_t>(0, q.values->size() - 1)(rng)];
    }
}

// Runs one variant against its reference; the first difference, or the empty text. Published params
// change between vectors, and halfway the root is prepared again for another vector size and rate.
std::string compare(const Graph& g, const std::string& description, Shape shape,
                    const std::vector<PublishedParam>& params, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<std::unique_ptr<TWSignal>> inputs;
    for (size_t k = 0; k < g.rootInputs.size(); ++k)
        inputs.push_back(std::make_unique<TWSignal>(g.vector));
    GraphRun run(description, g.vector, inputs);
    Reference reference(g, shape, inputs);
    if (!run.ready || !reference.ready)
        return "not ready";

    constexpr int vectors = 24;
    int vector = g.vector;
    for (int v = 0; v < vectors; ++v)
    {
        if (v == vectors / 2)
        {
            static const int sizes[] = {1, 5, 16, 64};
            static const int rates[] = {22050, 48000, 96000};
            vector = sizes[rng() % std::size(sizes)];
            const int rate = rates[rng() % std::size(rates)];
            for (auto& in : inputs)
                in->setDims(vector);
            if (!run.root.prepare(vector, rate) || !reference.prepare(vector, rate))
                return "not ready when prepared again";
        }
        if (!params.empty() && std::bernoulli_distribution(0.3)(rng))
        {
            const size_t k = std::uniform_int_distribution<size_t>(0, params.size() - 1)(rng);
            const PublishedParam& q = params[k];
            const float value = paramValue(q, rng);
            run.root.setPublishedParam(static_cast<int>(k), value);
            if (!std::isnan(value))
                reference.procs[static_cast<size_t>(q.proc)]->setParam(TWSymbol(q.name),
                                                                       std::clamp(value, q.low, q.high));
        }
        const int frames = std::bernoulli_distribution(0.6)(rng)
                               ? vector
                               : std::uniform_int_distribution<int>(0, vector)(rng);
        for (auto& in : inputs)
        {
            const bool constant = std::bernoulli_distribution(0.4)(rng);
            in->mask = constant ? 0 : -1;
            for (int i = 0; i < (constant ? 1 : frames); ++i)
                in->data[i] = feedValue(rng);
        }
        run.root.process(frames);
        reference.process(frames);
        for (size_t k = 0; k < g.rootOutputs.size(); ++k)
        {
            const TWSignal& got = *run.root.getOutput(static_cast<unsigned>(k + 1));
            const TWSignal& want = *reference.finals[k];
            for (int i = 0; i < frames; ++i)
            {
                const float a = got.data[i & got.mask];
                const float b = want.data[i & want.mask];
                if (!sameBits(a, b))
                    return "vector " + std::to_string(v) + " (" + std::to_string(frames) + " of " +
                           std::to_string(vector) + " frames) output o" + std::to_string(k + 1) + " frame " +
                           std::to_string(i) + ": " + number(a) + " instead of " + number(b);
            }
        }
    }
    return {};
}

std::string describe(const Graph& g)
{
    std::string text = "vector " + std::to_string(g.vector) + ", sub-container p" +
                       std::to_string(g.subFirst) + "..p" + std::to_string(g.subEnd - 1) + "\n";
    return text + "<rootproc>\n" + wholeGraph(g) + "</rootproc>";
}

TEST(GraphDifferential, RandomGraphsMatchTheirProcsRunAloneFlatNestedCopiedAndResampled)
{
    constexpr unsigned graphs = 1000;
    std::vector<std::string> failures;
    {
        twtest::StdoutCapture quiet; // some procs announce themselves or report odd params
        for (unsigned seed = 1; seed <= graphs && failures.size() < 5; ++seed)
        {
            std::mt19937 rng(seed);
            const Graph g = randomGraph(rng);
            const std::vector<PublishedParam> params = publishedParams(g);
            auto root = [&](const std::string& children, const std::string& prefix, bool sub)
            { return "<rootproc>\n" + children + paramElements(g, params, prefix, sub) + "</rootproc>"; };
            const std::string whole = wholeGraph(g);
            const std::string nested = withSubContainer(g);
            const struct
            {
                const char* what;
                std::string description;
                Shape shape;
            } variants[] = {
                {"flat", root(whole, "", false), {}},
                {"wrapped", root(wrapped(g, whole, "container", ""), "w/", false), {}},
                {"with a sub-container", root(nested, "", true), {}},
                {"in a multiple",
                 root(wrapped(g, whole, "multiple", " copies=\"3\" enable=\"3\""), "w/", false),
                 {3, 1, 1}},
                {"resampled by 2 with a sub-container",
                 root(wrapped(g, nested, "container", " ratio=\"2\""), "w/", true),
                 {1, 2, 1}},
                {"copied as a container",
                 root(
                     wrapped(g, wrapped(g, whole, "container", ""), "multiple", " copies=\"2\" enable=\"2\""),
                     "w/w/", false),
                 {1, 1, 2}},
            };
            for (const auto& variant : variants)
            {
                const std::string difference = compare(g, variant.description, variant.shape, params, seed);
                if (!difference.empty())
                {
                    failures.push_back("graph " + std::to_string(seed) + " " + variant.what + ": " +
                                       difference + "\n" + describe(g));
                    break;
                }
            }
        }
    }
    for (const std::string& failure : failures)
        ADD_FAILURE() << failure;
}
} // namespace
