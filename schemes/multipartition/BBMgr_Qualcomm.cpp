/*
 * Holds the scheme's source registration and a destructor that hands its name to SchemeDtorLine.
 */
#include "schemes/multipartition/BBMgr_Qualcomm.h"

BB_SCHEME_SOURCE(BBMgr_Qualcomm, 0x6);

BBMgr_Qualcomm::~BBMgr_Qualcomm()
{
    SchemeDtorLine("BBMgr_Qualcomm");
}
