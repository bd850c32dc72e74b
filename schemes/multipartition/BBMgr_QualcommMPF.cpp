/*
 * Runs the gap setup, then builds the mark array sized from the spare area.
 */
#include "schemes/multipartition/BBMgr_QualcommMPF.h"

BB_SCHEME_SOURCE(BBMgr_QualcommMPF, 0x1A);

void BBMgr_QualcommMPF::Initialize()
{
    GapSchemeSetUp();
    MarkArrayBuild(MarkEntriesFromSpare());
}

BBMgr_QualcommMPF::~BBMgr_QualcommMPF()
{
    SchemeDtorLine("BBMgr_QualcommMPF");
}
