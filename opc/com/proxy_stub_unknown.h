/* The IUnknown proxy entry points that rpcrt4 exports and generated C proxy code refers to. The
 * MinGW-w64 headers declare them only for C++, so the proxy/stub DLL's C sources get them here
 * (included ahead of each source by the build). */
#pragma once

#include <objbase.h>

HRESULT STDMETHODCALLTYPE IUnknown_QueryInterface_Proxy(IUnknown* This, REFIID riid, void** ppvObject);
ULONG STDMETHODCALLTYPE IUnknown_AddRef_Proxy(IUnknown* This);
ULONG STDMETHODCALLTYPE IUnknown_Release_Proxy(IUnknown* This);
