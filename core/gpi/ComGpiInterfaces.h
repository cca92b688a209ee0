#pragma once

// The GPI manager component's COM interfaces, as the component lays them out.
// Only IUnknown is inherited and every entry up to the last one used is declared
// (unused ones as placeholders, no overloads, no virtual destructor), so each
// operation sits at the entry number the component has it at.
#include <objbase.h>
#include <oleauto.h>

namespace com {

// {01C24032-4ABD-4750-9507-C248814E6759}
constexpr CLSID CLSID_GpiManager = {
    0x01C24032, 0x4ABD, 0x4750, {0x95, 0x07, 0xC2, 0x48, 0x81, 0x4E, 0x67, 0x59}};
// {5CC3B27E-DD26-4288-AC94-AF3A89CA4114}
constexpr IID IID_IGpiManager = {
    0x5CC3B27E, 0xDD26, 0x4288, {0xAC, 0x94, 0xAF, 0x3A, 0x89, 0xCA, 0x41, 0x14}};
// {B6449BA0-617B-4249-873B-978B5678DEFE}
constexpr IID IID_IGpiLine = {
    0xB6449BA0, 0x617B, 0x4249, {0x87, 0x3B, 0x97, 0x8B, 0x56, 0x78, 0xDE, 0xFE}};

// In-process server and handler, local and remote server.
constexpr DWORD GPI_CLASS_CONTEXT = 0x17;

struct IGpiManager : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Entry3() = 0;
    virtual HRESULT STDMETHODCALLTYPE Entry4() = 0;
    virtual HRESULT STDMETHODCALLTYPE Entry5() = 0;
    virtual HRESULT STDMETHODCALLTYPE Entry6() = 0;
    virtual HRESULT STDMETHODCALLTYPE Entry7() = 0;
    virtual HRESULT STDMETHODCALLTYPE Entry8() = 0;
    virtual HRESULT STDMETHODCALLTYPE Entry9() = 0;
    virtual HRESULT STDMETHODCALLTYPE OpenLine(BSTR name, IUnknown** line) = 0; // 10
    virtual HRESULT STDMETHODCALLTYPE Entry11() = 0;
    virtual HRESULT STDMETHODCALLTYPE Entry12() = 0;
    virtual HRESULT STDMETHODCALLTYPE Entry13() = 0;
    virtual HRESULT STDMETHODCALLTYPE BeginList(LONG kind) = 0;                           // 14
    virtual HRESULT STDMETHODCALLTYPE NextLine(LONG* index, BSTR* name, LONG* flags) = 0; // 15
};

struct IGpiLine : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE ReadLine(LONG* first, LONG* second, LONG* third) = 0; // 3
};

} // namespace com
