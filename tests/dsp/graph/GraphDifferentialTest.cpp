// Seeded random graphs run six ways against a reference, bit for bit: flat, wrapped in a container, with
// a run of their procs moved into a sub-container, inside a three-copy multiple, resampled by 2 around
// that sub-container, and copied whole as a container. The reference runs each proc alone in the same
// order, with buffers of its own. Pipes may run back (to an earlier proc or the same one), vectors may be
// short or empty, the inputs carry constants and samples, published params change between vectors (past
// their range too, or to NaN), and halfway the root is prepared again for another vector size and rate.
// Where procs or the graph are copied, a published param may aim at one copy, at every copy ("#*") or at a
// number past the copies, also through a second target, and the reference sets exactly the copies its
// path names, the default sent while the description is read included. Pooled buffers, nesting, resampling
// and the copies' sums must change nothing a proc computes.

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
// a range one wider than the values it may take, its default one of those values. Each target aims at a
// copy: none named (0), every copy (-1, "#*") or copy n, which may lie past the copies; a second target
// ("alsosets") may aim at other copies of the same param.
struct PublishedParam
{
    int proc;
    const char* name;
    float low, high, defaultValue;
    const std::vector<float>* values;
    std::vector<int> aims; // the copy of each target, the first target's first
};

std::vector<PublishedParam> publishedParams(const Graph& g, std::mt19937& rng)
{
    static const int aimed[] = {0, -1, 1, 2, 3, 9};
    auto aim = [&rng] { return aimed[std::uniform_int_distribution<size_t>(0, std::size(aimed) - 1)(rng)]; };
    std::vector<PublishedParam> params;
    for (size_t p = 0; p < g.procs.size(); ++p)
    {
        const GraphProc& s = g.procs[p];
        for (size_t k = 0; k < s.params.size(); ++k)
        {
            const auto& values = s.cls->params[k].second;
            if (std::strcmp(s.params[k].first, "ratio") == 0)
                continue;
            PublishedParam q{static_cast<int>(p),
                             s.params[k].first,
                             *std::min_element(values.begin(), values.end()) - 1.0f,
                             *std::max_element(values.begin(), values.end()) + 1.0f,
                             values[std::uniform_int_distribution<size_t>(0, values.size() - 1)(rng)],
                             &values,
                             {aim()}};
            if (std::bernoulli_distribution(0.3)(rng))
                q.aims.push_back(aim());
            params.push_back(q);
        }
    }
    return params;
}

// The text after a copied child's name that aims at copy `aim`.
std::string copySuffix(int aim)
{
    return aim == 0 ? std::string() : aim == -1 ? std::string("#*") : "#" + std::to_string(aim);
}

// The "param" elements of those params, each target's proc path given by path(proc, aim).
template <class PathOf>
std::string paramElements(const std::vector<PublishedParam>& params, PathOf path)
{
    std::string text;
    for (size_t k = 0; k < params.size(); ++k)
    {
        const PublishedParam& q = params[k];
        text += "<param proc=\"" + path(q.proc, q.aims[0]) + "\" param=\"" + q.name + "\" alias=\"q" +
                std::to_string(k) + "\"><range low=\"" + number(q.low) + "\" high=\"" + number(q.high) +
                "\"/><default value=\"" + number(q.defaultValue) + "\"/>";
        for (size_t t = 1; t < q.aims.size(); ++t)
            text += "<alsosets proc=\"" + path(q.proc, q.aims[t]) + "\" param=\"" + q.name + "\"/>";
        text += "</param>\n";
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

// sum := the signals added in order over frames, as a multiple sums its copies.
void sumSignals(const std::vector<const TWSignal*>& signals, int frames, TWSignal& sum)
{
    for (int i = 0; i < frames; ++i)
    {
        float v = 0.0f;
        for (const TWSignal* y : signals)
            v += y->data[i & y->mask];
        sum.data[i] = v;
    }
    sum.mask = -1;
}

// Each proc alone, in order, with outputs of its own, run as the shape says: every copy of a proc and of
// the graph a proc of its own, and an upsampler for each input and a downsampler for each output when
// resampled.
struct Reference
{
    struct Copy
    {
        TWProcPtr proc;
        std::vector<std::unique_ptr<TWSignal>> outputs;
    };
    // One copy of the whole graph.
    struct Body
    {
        std::vector<std::vector<Copy>> procs;                       // [proc][copy]
        std::vector<std::vector<std::unique_ptr<TWSignal>>> summed; // [proc][output]: the copies' sum
        std::vector<Copy> upsamplers, downsamplers;
        std::vector<const TWSignal*> results;
    };

    Reference(const Graph& g, Shape shape, const std::vector<PublishedParam>& params,
              std::vector<std::unique_ptr<TWSignal>>& inputs)
        : context(g.vector * shape.ratio), shape(shape), bodies(static_cast<size_t>(shape.graphCopies))
    {
        context.setSampleRate(sampleRate * shape.ratio);
        auto make = [this](const char* key, const std::string& name,
                           const std::vector<std::pair<const char*, float>>& procParams, unsigned numInputs,
                           unsigned numOutputs)
        {
            Copy made{context.newProc(TWSymbol(key), TWSymbol(name.c_str())), {}};
            for (const auto& [param, value] : procParams)
                made.proc->setParam(TWSymbol(param), value);
            made.proc->setup();
            made.proc->resizeInputs(numInputs);
            made.proc->resizeOutputs(numOutputs);
            for (unsigned k = 1; k <= numOutputs; ++k)
            {
                made.outputs.push_back(std::make_unique<TWSignal>());
                made.proc->setOutput(k, made.outputs.back().get());
            }
            return made;
        };
        const std::vector<std::pair<const char*, float>> resampling{
            {"ratio", static_cast<float>(shape.ratio)}};
        for (Body& body : bodies)
        {
            for (size_t p = 0; p < g.procs.size(); ++p)
            {
                const GraphProc& s = g.procs[p];
                std::vector<Copy> copies;
                for (int c = 0; c < shape.copies; ++c)
                    copies.push_back(
                        make(s.cls->key, procName(static_cast<int>(p)), s.params, s.numInputs, s.numOutputs));
                std::vector<std::unique_ptr<TWSignal>> sums;
                for (unsigned k = 0; k < s.numOutputs; ++k)
                    sums.push_back(std::make_unique<TWSignal>());
                body.procs.push_back(std::move(copies));
                body.summed.push_back(std::move(sums));
            }
            for (const auto& [out, in] : g.pipes)
                for (Copy& c : body.procs[static_cast<size_t>(in.proc)])
                    c.proc->setInput(in.index, read(body, out));
            for (size_t k = 0; k < g.rootInputs.size(); ++k)
            {
                const TWSignal* feed = inputs[k].get();
                if (shape.ratio > 1)
                {
                    body.upsamplers.push_back(make("upsample", "up" + std::to_string(k), resampling, 1, 1));
                    body.upsamplers.back().proc->setInput(1, feed);
                    feed = body.upsamplers.back().outputs[0].get();
                }
                for (Copy& c : body.procs[static_cast<size_t>(g.rootInputs[k].proc)])
                    c.proc->setInput(g.rootInputs[k].index, feed);
            }
            for (size_t k = 0; k < g.rootOutputs.size(); ++k)
            {
                const TWSignal* result = read(body, g.rootOutputs[k]);
                if (shape.ratio > 1)
                {
                    body.downsamplers.push_back(
                        make("downsample", "down" + std::to_string(k), resampling, 1, 1));
                    body.downsamplers.back().proc->setInput(1, result);
                    result = body.downsamplers.back().outputs[0].get();
                }
                body.results.push_back(result);
            }
        }
        for (size_t k = 0; k < g.rootOutputs.size(); ++k)
            finals.push_back(std::make_unique<TWSignal>());
        // The defaults, sent once every proc is built and set up.
        for (const PublishedParam& q : params)
            setParam(q, q.defaultValue);
        ready = prepare(g.vector, sampleRate);
    }

    // Whether a target aimed at copy `aim` reaches copy `copy` of the procs in copy `body` of the graph
    // (both from 0). Copied procs: a copy by its number, every copy for none, "#*" or a number past the
    // copies (the wrapper). Copied graph: the same, but a number past the copies reaches copy 1 (a path
    // through the copies into their graph goes on in copy 1).
    bool reaches(int aim, int body, int copy) const
    {
        if (shape.copies > 1)
            return aim < 1 || aim > shape.copies || aim == copy + 1;
        if (shape.graphCopies > 1)
            return aim < 1 || (aim > shape.graphCopies ? body == 0 : aim == body + 1);
        return true;
    }

    // What setting published param q to value sets.
    void setParam(const PublishedParam& q, float value)
    {
        for (size_t b = 0; b < bodies.size(); ++b)
        {
            std::vector<Copy>& copies = bodies[b].procs[static_cast<size_t>(q.proc)];
            for (size_t c = 0; c < copies.size(); ++c)
                for (int aim : q.aims)
                    if (reaches(aim, static_cast<int>(b), static_cast<int>(c)))
                        copies[c].proc->setParam(TWSymbol(q.name), value);
        }
    }

    // What the root does when it is prepared again.
    bool prepare(int vector, int rate)
    {
        context.setVectorSize(vector * shape.ratio);
        context.setSampleRate(rate * shape.ratio);
        bool ok = true;
        auto prepareOne = [&ok](Copy& c)
        {
            ok = c.proc->prepareToProcess() == 0 && ok;
            c.proc->clearOutputsAndState();
        };
        for (Body& body : bodies)
        {
            for (auto& copies : body.procs)
                for (Copy& c : copies)
                    prepareOne(c);
            for (Copy& up : body.upsamplers)
                prepareOne(up);
            for (Copy& down : body.downsamplers)
            {
                prepareOne(down);
                down.outputs[0]->setDims(vector); // the downsamplers write the outer rate
            }
            for (auto& sums : body.summed)
                for (auto& sum : sums)
                    sum->setDims(vector * shape.ratio);
        }
        for (auto& f : finals)
            f->setDims(vector);
        return ok;
    }

    // What later procs of the body read of an output.
    const TWSignal* read(const Body& body, const Port& out) const
    {
        const size_t p = static_cast<size_t>(out.proc);
        if (shape.copies > 1)
            return body.summed[p][out.index - 1].get();
        return body.procs[p][0].outputs[out.index - 1].get();
    }

    void process(int frames)
    {
        const int inner = frames * shape.ratio;
        for (Body& body : bodies)
        {
            for (Copy& up : body.upsamplers)
                up.proc->process(inner);
            for (size_t p = 0; p < body.procs.size(); ++p)
            {
                for (Copy& c : body.procs[p])
                {
                    c.proc->resetOutputMasks();
                    c.proc->process(inner);
                }
                if (shape.copies > 1)
                    for (size_t k = 0; k < body.summed[p].size(); ++k)
                    {
                        std::vector<const TWSignal*> outs;
                        for (const Copy& c : body.procs[p])
                            outs.push_back(c.outputs[k].get());
                        sumSignals(outs, inner, *body.summed[p][k]);
                    }
            }
            for (Copy& down : body.downsamplers)
                down.proc->process(inner);
        }
        for (size_t k = 0; k < finals.size(); ++k)
        {
            if (shape.graphCopies > 1)
            {
                std::vector<const TWSignal*> results;
                for (const Body& body : bodies)
                    results.push_back(body.results[k]);
                sumSignals(results, frames, *finals[k]);
            }
            else
                finals[k]->copy(*bodies[0].results[k], frames);
        }
    }

    Root context;
    Shape shape;
    bool ready = true;
    std::vector<Body> bodies;
    std::vector<std::unique_ptr<TWSignal>> finals;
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
    Reference reference(g, shape, params, inputs);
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
                reference.setParam(q, std::clamp(value, q.low, q.high));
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

std::string describe(const Graph& g, const std::string& description)
{
    return "vector " + std::to_string(g.vector) + ", sub-container p" + std::to_string(g.subFirst) + "..p" +
           std::to_string(g.subEnd - 1) + "\n" + description;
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
            const std::vector<PublishedParam> params = publishedParams(g, rng);
            // The graph's children and the param elements, each target's path made by path(proc, aim).
            auto root = [&](const std::string& children, auto path)
            { return "<rootproc>\n" + children + paramElements(params, path) + "</rootproc>"; };
            auto in = [&g](const std::string& prefix, bool sub)
            {
                return [&g, prefix, sub](int p, int)
                {
                    const bool inSub = sub && p >= g.subFirst && p < g.subEnd;
                    return prefix + (inSub ? "s/" : "") + procName(p);
                };
            };
            const std::string whole = wholeGraph(g);
            const std::string nested = withSubContainer(g);
            const struct
            {
                const char* what;
                std::string description;
                Shape shape;
            } variants[] = {
                {"flat", root(whole, in("", false)), {}},
                {"wrapped", root(wrapped(g, whole, "container", ""), in("w/", false)), {}},
                {"with a sub-container", root(nested, in("", true)), {}},
                {"in a multiple",
                 root(wrapped(g, whole, "multiple", " copies=\"3\" enable=\"3\""),
                      [](int p, int aim) { return "w/" + procName(p) + copySuffix(aim); }),
                 {3, 1, 1}},
                {"resampled by 2 with a sub-container",
                 root(wrapped(g, nested, "container", " ratio=\"2\""), in("w/", true)),
                 {1, 2, 1}},
                {"copied as a container",
                 root(
                     wrapped(g, wrapped(g, whole, "container", ""), "multiple", " copies=\"2\" enable=\"2\""),
                     [](int p, int aim) { return "w/w" + copySuffix(aim) + "/" + procName(p); }),
                 {1, 1, 2}},
            };
            for (const auto& variant : variants)
            {
                const std::string difference = compare(g, variant.description, variant.shape, params, seed);
                if (!difference.empty())
                {
                    failures.push_back("graph " + std::to_string(seed) + " " + variant.what + ": " +
                                       difference + "\n" + describe(g, variant.description));
                    break;
                }
            }
        }
    }
    for (const std::string& failure : failures)
        ADD_FAILURE() << failure;
}
} // namespace
