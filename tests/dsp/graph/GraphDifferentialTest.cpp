// Seeded random graphs run four ways against a reference, bit for bit: flat, wrapped in a container,
// inside a three-copy multiple, and with a run of their procs moved into a sub-container. The reference
// runs each proc alone in the same order, with buffers of its own. Pipes may run back (to an earlier
// proc or the same one), vectors may be short or empty, and the inputs carry constants and samples.
// Pooled buffers, nesting and the copies' sums must change nothing a proc computes.

#include "dsp/engine/TWProcContainer.h"
#include "dsp/engine/TWProcFactory.h"
#include "tests/support/StdoutCapture.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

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

struct ClassSpec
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
const std::vector<ClassSpec>& classes()
{
    static const std::vector<ClassSpec> all{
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

struct ProcSpec
{
    const ClassSpec* cls = nullptr;
    std::vector<std::pair<const char*, float>> params;
    unsigned numInputs = 0; // as compiling makes them: the class's count, or the highest fed for "*"
    unsigned numOutputs = 0;
};

struct Graph
{
    int vector = 0;
    std::vector<ProcSpec> procs;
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
        ProcSpec spec;
        spec.cls = &classes()[pick(classes().size())];
        for (const auto& [name, values] : spec.cls->params)
            spec.params.emplace_back(name, values[pick(values.size())]);
        spec.numInputs = spec.cls->variable ? 0 : static_cast<unsigned>(spec.cls->inputs.size());
        spec.numOutputs = spec.cls->variable ? 0 : static_cast<unsigned>(spec.cls->outputs.size());
        g.procs.push_back(spec);
    }
    // Any output may feed an input: a later proc, an earlier one or the proc itself.
    std::vector<Port> outputs;
    for (size_t p = 0; p < n; ++p)
        for (unsigned k = 1; k <= g.procs[p].cls->outputs.size(); ++k)
            outputs.push_back({static_cast<int>(p), k});
    auto used = [&g](const Port& out)
    {
        ProcSpec& s = g.procs[static_cast<size_t>(out.proc)];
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
            ProcSpec& s = g.procs[p];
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
        const ProcSpec& s = g.procs[static_cast<size_t>(p)];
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

// The whole graph inside one proc of class cls (extra attributes attrs), republished by the root.
std::string insideOne(const Graph& g, const char* cls, const std::string& attrs)
{
    std::string text = "<rootproc><proc class=\"" + std::string(cls) + "\" name=\"w\"" + attrs + ">\n" +
                       wholeGraph(g) + "</proc>\n";
    for (size_t k = 0; k < g.rootInputs.size(); ++k)
    {
        const std::string alias = "i" + std::to_string(k + 1);
        text += publish("input", "w", "input", alias, alias);
    }
    for (size_t k = 0; k < g.rootOutputs.size(); ++k)
    {
        const std::string alias = "o" + std::to_string(k + 1);
        text += publish("output", "w", "output", alias, alias);
    }
    return text + "</rootproc>";
}

// Procs subFirst .. subEnd - 1 in the sub-container "s"; pipes that cross its edge go through inputs
// x1, x2 ... and outputs y1, y2 ... that it publishes.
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
    return "<rootproc>\n" + procElements(g, 0, g.subFirst) + "<proc class=\"container\" name=\"s\">\n" +
           sText + "</proc>\n" + procElements(g, g.subEnd, static_cast<int>(g.procs.size())) + rootText +
           "</rootproc>";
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
        ready = root.prepareToProcess() == 0;
        root.clear();
    }
    Root root;
    bool ready = false;
};

// Each proc alone, in order, with outputs of its own. With copies > 1, each proc's outputs are also
// summed as a multiple sums its copies (every copy computes the same), and later procs read the sums.
struct Reference
{
    Reference(const Graph& g, int copies, std::vector<std::unique_ptr<TWSignal>>& inputs)
        : context(g.vector), copies(copies)
    {
        for (size_t p = 0; p < g.procs.size(); ++p)
        {
            const ProcSpec& s = g.procs[p];
            TWProcPtr proc =
                context.newProc(TWSymbol(s.cls->key), TWSymbol(procName(static_cast<int>(p)).c_str()));
            for (const auto& [name, value] : s.params)
                proc->setParam(TWSymbol(name), value);
            proc->setup();
            proc->resizeInputs(s.numInputs);
            proc->resizeOutputs(s.numOutputs);
            std::vector<std::unique_ptr<TWSignal>> own, sums;
            for (unsigned k = 1; k <= s.numOutputs; ++k)
            {
                own.push_back(std::make_unique<TWSignal>(g.vector));
                sums.push_back(std::make_unique<TWSignal>(g.vector));
                proc->setOutput(k, own.back().get());
            }
            procs.push_back(proc);
            outputs.push_back(std::move(own));
            summed.push_back(std::move(sums));
        }
        for (const auto& [out, in] : g.pipes)
            procs[static_cast<size_t>(in.proc)]->setInput(in.index, read(out));
        for (size_t k = 0; k < g.rootInputs.size(); ++k)
            procs[static_cast<size_t>(g.rootInputs[k].proc)]->setInput(g.rootInputs[k].index,
                                                                       inputs[k].get());
        for (const TWProcPtr& proc : procs)
            ready = proc->prepareToProcess() == 0 && ready;
        for (const TWProcPtr& proc : procs)
            proc->clearOutputsAndState();
    }

    // What later procs and the root read of an output.
    const TWSignal* read(const Port& out) const
    {
        const auto& signals = copies > 1 ? summed : outputs;
        return signals[static_cast<size_t>(out.proc)][out.index - 1].get();
    }

    void process(int frames)
    {
        for (size_t p = 0; p < procs.size(); ++p)
        {
            procs[p]->resetOutputMasks();
            procs[p]->process(frames);
            if (copies == 1)
                continue;
            for (size_t k = 0; k < outputs[p].size(); ++k)
            {
                const TWSignal& y = *outputs[p][k];
                TWSignal& sum = *summed[p][k];
                for (int i = 0; i < frames; ++i)
                {
                    float v = 0.0f;
                    for (int c = 0; c < copies; ++c)
                        v += y.data[i & y.mask];
                    sum.data[i] = v;
                }
                sum.mask = -1;
            }
        }
    }

    Root context;
    int copies;
    bool ready = true;
    std::vector<TWProcPtr> procs;
    std::vector<std::vector<std::unique_ptr<TWSignal>>> outputs, summed;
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

// Runs one variant against its reference; the first difference, or the empty text.
std::string compare(const Graph& g, const std::string& description, int copies, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<std::unique_ptr<TWSignal>> inputs;
    for (size_t k = 0; k < g.rootInputs.size(); ++k)
        inputs.push_back(std::make_unique<TWSignal>(g.vector));
    GraphRun run(description, g.vector, inputs);
    Reference reference(g, copies, inputs);
    if (!run.ready || !reference.ready)
        return "not ready";

    constexpr int vectors = 24;
    for (int v = 0; v < vectors; ++v)
    {
        const int frames = std::bernoulli_distribution(0.6)(rng)
                               ? g.vector
                               : std::uniform_int_distribution<int>(0, g.vector)(rng);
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
            const TWSignal& want = *reference.read(g.rootOutputs[k]);
            for (int i = 0; i < frames; ++i)
            {
                const float a = got.data[i & got.mask];
                const float b = want.data[i & want.mask];
                if (!sameBits(a, b))
                    return "vector " + std::to_string(v) + " (" + std::to_string(frames) +
                           " frames) output o" + std::to_string(k + 1) + " frame " + std::to_string(i) +
                           ": " + number(a) + " instead of " + number(b);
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

TEST(GraphDifferential, RandomGraphsMatchTheirProcsRunAloneFlatWrappedCopiedAndNested)
{
    constexpr unsigned graphs = 1000;
    std::vector<std::string> failures;
    {
        twtest::StdoutCapture quiet; // some procs announce themselves or report odd params
        for (unsigned seed = 1; seed <= graphs && failures.size() < 5; ++seed)
        {
            std::mt19937 rng(seed);
            const Graph g = randomGraph(rng);
            const struct
            {
                const char* what;
                std::string description;
                int copies;
            } variants[] = {
                {"flat", "<rootproc>\n" + wholeGraph(g) + "</rootproc>", 1},
                {"wrapped", insideOne(g, "container", ""), 1},
                {"in a multiple", insideOne(g, "multiple", " copies=\"3\" enable=\"3\""), 3},
                {"with a sub-container", withSubContainer(g), 1},
            };
            for (const auto& variant : variants)
            {
                const std::string difference = compare(g, variant.description, variant.copies, seed);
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
