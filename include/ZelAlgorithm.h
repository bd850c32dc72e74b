// The base of every algorithm object the host firmware drives.
//
// The host knows an algorithm only through this class family and calls its
// operations by virtual-table slot, so the order of the virtual operations
// below is part of the interface and must not change.
#ifndef ZEL_ALGORITHM_H
#define ZEL_ALGORITHM_H

#include "AlgorithmTypes.h"
#include "DevParms.h"
#include "ProgAPI.h"
#include "nand_types.h"

class ZelAlgorithm : public AlgorithmTypes {
public:
    ZelAlgorithm(DEVPARMS* parms, DEVPINS* pins);
    ZelAlgorithm(DEVPARMS* parms, DEVPINS* pins, ALGO_TYPE_E type, PROG_API_TYPE_E apiType);

    // Slots 1-8 of the algorithm view.
    virtual void ProgApiPtrSet(ProgAPI* p);
    virtual void Initialize();
    virtual DEVPARMS* GetDevParms();
    virtual DEVPINS* GetDevPins();
    virtual ALGO_TYPE_E AlgoTypeGet();
    virtual PROG_API_TYPE_E APITypeGet();
    virtual void PowerUp();
    virtual void PowerDown();

    // Destroys an algorithm object of any kind the host may hand back,
    // releasing a pool-placed object's pool buffer. Null does nothing.
    static void AlgorithmDestruct(ZelAlgorithm* p);

    struct SktAddr {
        u32 sktBase;   // socket base address
        u32 gangPort;  // gang data port
    };

protected:
    // Not virtual: the algorithm view has no destructor slot. Objects are
    // destroyed through AlgorithmDestruct.
    ~ZelAlgorithm() {}

    // The host object as a FlashProgAPI, or null.
    FlashProgAPI* FlashApiGet() const;

    ProgAPI* m_progApi_p;
    DEVPARMS* m_devParms_p;
    DEVPINS* m_devPins_p;
    u32 m_algoType;
    u32 m_apiType;
    SktAddr m_sktAddr[3];
    u32 m_compareAddr;
    u32 m_compareMaskAddr;
};

#endif
