/*
 * Checks the single process-wide proc factory and the class info that registrations fill in. The
 * file-scope registrations run at static initialization and use ModelTestProc instantiations, one
 * per tag type. They name their params, inputs and outputs either as lists or with one declaration
 * object per name. The tests then check that every key creates a proc bound to the given context,
 * and that an unknown key prints and yields null. They also check that names take 1-based indices
 * in declared order with "*" marking a variable list, that a later registration replaces the
 * creator, and the dump layout.
 */
#include "ModelTestProcs.h"

#include "tests/support/StdoutCapture.h"
#include "tw_source_registered_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Each tag is only declared; being a distinct type, it gives ModelTestProc a separate
// instantiation and so separate static class info.
struct ListsTag;
struct StarTag;
struct DeclTag;
struct FirstTag;
struct SecondTag;
using ListsProc = ModelTestProc<ListsTag>;
using StarProc = ModelTestProc<StarTag>;
using DeclProc = ModelTestProc<DeclTag>;

// No params, two inputs and one output: the test below expects in1 at 1, in2 at 2, out at 1, and
// all three variable flags false.
const TWProcRegistration<ListsProc> listsRegistration("model_test_lists", {}, {"in1", "in2"}, {"out"});
// The lone "*" input sets variableInputs and adds no name, so inputMap stays empty while o1, o2
// and o3 take 1, 2 and 3.
const TWProcRegistration<StarProc> starRegistration("model_test_star", {"p"}, {"*"}, {"o1", "o2", "o3"});

// The declaration form: the key, then one declaration per name in order.
const TWProcRegistration<DeclProc> declRegistration("model_test_decl");
// Objects in one translation unit are constructed in definition order, so rate gets index 1 and
// depth 2.
const TWProcParamDecl<DeclProc> declParam1("rate");
const TWProcParamDecl<DeclProc> declParam2("depth");
const TWProcInputDecl<DeclProc> declInput("in");
const TWProcOutputDecl<DeclProc> declOutput1("out");
// A "*" after a named output leaves out at 1 and sets variableOutputs.
const TWProcOutputDecl<DeclProc> declOutput2("*");
} // namespace

TEST(ModelFactory, EveryRegisteredKeyCreatesAProcOfThatClassInTheGivenContext)
{
    // The dsp/ libraries are linked whole, so every registration in their sources ran, although this
    // program names none of those files.
    TWProcFactory& factory = TWProcFactory::theFactory();
    // twSourceRegisteredKeys ends with a nullptr sentinel, which stops the loop.
    for (const char* const* key = twSourceRegisteredKeys; *key != nullptr; ++key)
        EXPECT_TRUE(factory.isRegistered(TWSymbol(*key))) << *key;

    TWDSPContext context;
    const auto keys = factory.getKeys();
    // At least the three keys registered in this file must be present.
    EXPECT_GE(keys.size(), 3u);
    for (TWSymbol key : keys)
    {
        TWProcPtr proc = factory.create(key, &context);
        ASSERT_NE(proc, nullptr) << key;
        EXPECT_EQ(proc->getContext(), &context) << key;
        EXPECT_EQ(proc->getClassName(), key) << key;
        // A use count of 1 shows the factory keeps no reference of its own to the proc it returns.
        EXPECT_EQ(proc.use_count(), 1) << key;
        // A new proc starts unnamed, enabled and with its params-changed flag set.
        EXPECT_TRUE(proc->getName().isNull()) << key;
        EXPECT_TRUE(proc->isEnabled()) << key;
        EXPECT_TRUE(proc->getParamsChanged()) << key;
    }
}

TEST(ModelFactory, UnknownKeyPrintsAndGivesNull)
{
    TWDSPContext context;
    twtest::StdoutCapture cap;
    EXPECT_EQ(TWProcFactory::theFactory().create(TWSymbol("no_such_proc"), &context), nullptr);
    // This message has no trailing newline.
    EXPECT_EQ(cap.text(), "TWProcFactory::create: class no_such_proc not found!!");
}

TEST(ModelFactory, RegistrationFillsMapsAndFlagsInDeclaredOrder)
{
    const TWProcClassInfo& lists = TWProcInfo<ListsProc>::classInfo();
    EXPECT_EQ(lists.className, TWSymbol("model_test_lists"));
    // Indices start at 1; the info tests show indexOf returning 0 for an absent name.
    EXPECT_EQ(lists.inputMap.indexOf(TWSymbol("in1")), 1u);
    EXPECT_EQ(lists.inputMap.indexOf(TWSymbol("in2")), 2u);
    EXPECT_EQ(lists.outputMap.indexOf(TWSymbol("out")), 1u);
    EXPECT_EQ(lists.inputMap.size(), 2u);
    EXPECT_EQ(lists.outputMap.size(), 1u);
    EXPECT_EQ(lists.paramMap.size(), 0u);
    EXPECT_FALSE(lists.variableParams);
    EXPECT_FALSE(lists.variableInputs);
    EXPECT_FALSE(lists.variableOutputs);

    ListsProc proc;
    // The instance's info object reports the same class data as the static classInfo.
    EXPECT_TRUE(proc.info.hasVariableInputs() == false);
    EXPECT_EQ(proc.info.getClassName(), TWSymbol("model_test_lists"));

    const TWProcClassInfo& star = TWProcInfo<StarProc>::classInfo();
    EXPECT_TRUE(star.variableInputs);
    EXPECT_EQ(star.inputMap.size(), 0u);
    EXPECT_FALSE(star.variableOutputs);
    EXPECT_EQ(star.outputMap.indexOf(TWSymbol("o3")), 3u);

    const TWProcClassInfo& decl = TWProcInfo<DeclProc>::classInfo();
    EXPECT_EQ(decl.paramMap.indexOf(TWSymbol("rate")), 1u);
    EXPECT_EQ(decl.paramMap.indexOf(TWSymbol("depth")), 2u);
    EXPECT_EQ(decl.inputMap.indexOf(TWSymbol("in")), 1u);
    EXPECT_TRUE(decl.variableOutputs); // "*" after "out"
    EXPECT_EQ(decl.outputMap.indexOf(TWSymbol("out")), 1u);
}

TEST(ModelFactory, ALaterRegistrationOfAKeyReplacesTheCreator)
{
    // Both registrations are made at run time under one key; the second replaces the first
    // creator, so create yields a SecondTag proc, and the null context is passed through as given.
    TWProcRegistration<ModelTestProc<FirstTag>> first("model_test_twice");
    TWProcRegistration<ModelTestProc<SecondTag>> second("model_test_twice");
    TWProcPtr p = TWProcFactory::theFactory().create(TWSymbol("model_test_twice"), nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_NE(dynamic_cast<ModelTestProc<SecondTag>*>(p.get()), nullptr);
    EXPECT_EQ(p->getContext(), nullptr);
}

TEST(ModelFactory, DumpListsTheKeys)
{
    TWProcFactory& factory = TWProcFactory::theFactory();
    twtest::StdoutCapture cap;
    factory.dump();
    const std::string t = cap.text();
    // The header is 39 dashes, a newline, then a member count that must equal getKeys().size();
    // after it each key stands on a line of its own.
    const std::string head = std::string(39, '-') +
                             "\nTWProc registry: " + std::to_string(factory.getKeys().size()) + " members\n";
    EXPECT_EQ(t.substr(0, head.size()), head);
    EXPECT_NE(t.find("\nmodel_test_lists\n"), std::string::npos);
}
