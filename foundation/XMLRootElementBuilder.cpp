#include "foundation/XMLRootElementBuilder.h"

XMLRootElementBuilder::XMLRootElementBuilder() {}

XMLRootElementBuilder::~XMLRootElementBuilder() {}

const std::wstring& XMLRootElementBuilder::GetErrorMessage() const
{
    return m_errorMessage;
}

HRESULT XMLRootElementBuilder::RefuseNullTarget(const wchar_t* targetName)
{
    m_errorMessage = L"pointer to ";
    m_errorMessage += targetName;
    m_errorMessage += L" is null.";
    return E_FAIL;
}
