// "QMP v2.1 Enhance": the v2.1 map under a second name.
#include "schemes/multipartition/BBMgr_QualcommMPF_21.h"

BB_SCHEME_ROW(0x10A, BBMgr_QualcommMPF_21::Construct);
