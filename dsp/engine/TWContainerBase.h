/*
 * Declares the abstract container interface as pure virtual methods with no data, so a caller can
 * drive any container through a TWContainerBase pointer. Procs are named by TWPath relative to the
 * container, and their inputs, outputs and params by symbols. connectProcs is the exception: it
 * takes proc pointers and numeric port indices.
 */
#pragma once

#include "dsp/engine/TWProc.h"
#include "foundation/TWPath.h"
#include "foundation/TWSymbol.h"

#include <map>
#include <memory>
#include <vector>

namespace juce
{
// This forward declaration keeps JUCE's XML header out of every includer; XmlElement appears here
// only by reference.
class XmlElement;
}

// TWPublishedParam is only held through shared_ptr here, so its full type is not needed.
class TWPublishedParam;

using TWProcList = std::vector<TWProcPtr>;
using TWProcMap = std::map<TWSymbol, TWProcPtr>;
using TWPublishedParamPtr = std::shared_ptr<TWPublishedParam>;

// The container interface: building a named graph of procs, publishing parts of it, and compiling
// it. TWProcContainer implements it; the multi-copy containers forward most of it to their copies.
class TWContainerBase
{
public:
    // Virtual so that deleting a container through a TWContainerBase pointer runs the derived
    // destructor.
    virtual ~TWContainerBase() = default;

    virtual bool isReady() const = 0;
    virtual TWProcPtr newProc(TWSymbol classKey, TWSymbol procName) = 0;
    virtual int addProc(TWSymbol classKey, TWSymbol procName) = 0;
    virtual TWProcPtr getProc(const TWPath& path) = 0;
    virtual int addPipe(const TWPath& from, TWSymbol output, const TWPath& to, TWSymbol input) = 0;
    virtual int connectProcs(const TWProcPtr& source, unsigned output, const TWProcPtr& destination,
                             unsigned input) = 0;
    virtual void publishInput(const TWPath& procPath, TWSymbol input, TWSymbol alias) = 0;
    virtual void publishOutput(const TWPath& procPath, TWSymbol output, TWSymbol alias) = 0;
    virtual int addSignalBuffers(const TWPath& procPath, TWSymbol output, TWSymbol alias, int mode) = 0;
    virtual TWProcList& gatherSignalBuffers(const TWPath& procPath, TWSymbol alias, TWProcList& list) = 0;
    virtual TWPublishedParamPtr publishParam(const TWPath& procPath, TWSymbol param, TWSymbol alias) = 0;
    virtual void addParamTarget(const TWPublishedParamPtr& published, const TWPath& procPath,
                                TWSymbol param) = 0;
    virtual void setPublishedParam(int index, float value) = 0;
    virtual void routeParam(const TWPath& procPath, TWSymbol param, float value) = 0;
    virtual void makeRoot() = 0;
    virtual int compile() = 0;
    virtual void buildGraph(const juce::XmlElement& element) = 0;
    virtual void dumpGraph(int indent) = 0;
    virtual void setProcParams(const TWPath& procPath, const juce::XmlElement& element) = 0;
    virtual TWProcMap getProcMap() = 0;
};
