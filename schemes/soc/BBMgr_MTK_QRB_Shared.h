// What the MTK QRB scheme's source files share and nobody else needs: the
// scheme's own debug lines (V306 writes none of them) and the report of a
// block-map table that does not fit the device.
#ifndef SCHEMES_SOC_BBMGR_MTK_QRB_SHARED_H
#define SCHEMES_SOC_BBMGR_MTK_QRB_SHARED_H

#include "platform/Runtime.h"

#define QRB_DEBUG(...)              \
    do {                            \
        if (!m_quiet)               \
            dbgprintf(__VA_ARGS__); \
    } while (0)

namespace mtk_qrb {
constexpr char kBadTable[] = "bad block-map table";
}  // namespace mtk_qrb

#endif
