// Operations of an algorithm on a window of the image (ImagePageInfo).
#ifndef ALG_IMAGE_PAGING_H
#define ALG_IMAGE_PAGING_H

#include "AlgorithmTypes.h"
#include "ImagePageInfo.h"

class AlgImagePaging : public AlgorithmTypes {
public:
    virtual ~AlgImagePaging() {}
    virtual int Program(ImagePageInfo& info) = 0;
    virtual int Verify(ImagePageInfo& info) = 0;
    virtual int VerifySecProt() = 0;
    virtual int Read(ImagePageInfo& info) = 0;
    // Image paging is the one feature of the frame; nothing is handed out.
    virtual bool IsSupported(ALG_SUPPORT_QUERY_E query, void** out)
    {
        if (out)
            *out = nullptr;
        return query == ALG_SUPPORT_IMAGE_PAGING;
    }
};

#endif
