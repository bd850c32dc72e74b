// "NFC MPF": "Generic Multiple Partition" for devices read by a NAND flash
// controller that keeps its own spare layout: the factory marks are read at
// spare bytes 0 and 53 (x16: spare words 0 and 5), and the first program
// after a power-up fills pages 0 and 1 of every initial bad block with
// zeros on the sockets where it is bad.
#include "schemes/multipartition/BBMgr_GenericMPF.h"

class BBMgr_NFC_ECC_Multiple_Parition : public BBMgr_GenericMPF {
    BB_SCHEME(BBMgr_NFC_ECC_Multiple_Parition, BBMgr_GenericMPF, 0x81);

public:
    void Constructed() override
    {
        BBMgr_GenericMPF::Constructed();
        NfcMarkArrayBuild(m_nfc_codes);
    }
    bool FillBadBlocksWithZeros() override { return true; }
    bool HasSpecialBBmark() override { return true; }
    u16* GetSpecialBBmark() override { return m_nfc_codes.Codes(); }

private:
    SpecialMarkArray m_nfc_codes;
};
