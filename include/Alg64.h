// 64-bit device descriptions of an algorithm. Unused by this device: both
// records stay null.
#ifndef ALG64_H
#define ALG64_H

#include "DevParms.h"

class Alg64 {
public:
    Alg64() : m_devSectorGroups_p(nullptr), m_devParms64_p(nullptr) {}
    virtual DEVSECTORGROUPS* GetDevSectorGroups() { return m_devSectorGroups_p; }
    virtual DEVPARMS_64* GetDevParms64() { return m_devParms64_p; }
    virtual ~Alg64() {}

protected:
    DEVSECTORGROUPS* m_devSectorGroups_p;
    DEVPARMS_64* m_devParms64_p;
};

#endif
