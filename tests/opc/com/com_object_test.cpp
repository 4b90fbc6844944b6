// IUnknown as ComObject answers it: IUnknown is the first interface, the same pointer at every
// call; each listed interface is itself; others are refused with a null pointer; every answer adds
// a reference, and the object is deleted at the last Release, also when the references are taken
// and given back on several threads.
#include "opc/com/com_object.h"

#include <gtest/gtest.h>

#include <objidl.h>

#include <thread>
#include <vector>

namespace velkaro::opc::com {
namespace {

// A COM object with two interfaces that tells when it is deleted.
class TwoFaced final : public ComObject<IAdviseSink, IClassFactory> {
 public:
  explicit TwoFaced(bool& deleted) : deleted_(deleted) {}

  void STDMETHODCALLTYPE OnDataChange(FORMATETC*, STGMEDIUM*) override {}
  void STDMETHODCALLTYPE OnViewChange(DWORD, LONG) override {}
  void STDMETHODCALLTYPE OnRename(IMoniker*) override {}
  void STDMETHODCALLTYPE OnSave() override {}
  void STDMETHODCALLTYPE OnClose() override {}
  ::HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID, void**) override { return E_NOTIMPL; }
  ::HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 private:
  ~TwoFaced() override { deleted_ = true; }
  bool& deleted_;
};

TEST(ComObjectTest, AnswersItsInterfacesWithOneIdentityAndRefusesOthers) {
  bool deleted = false;
  auto* object = new TwoFaced(deleted);
  IAdviseSink* sink = object;

  void* unknown = nullptr;
  ASSERT_EQ(sink->QueryInterface(IID_IUnknown, &unknown), S_OK);
  EXPECT_EQ(unknown, static_cast<IAdviseSink*>(object));
  void* viaFactory = nullptr;
  ASSERT_EQ(static_cast<IClassFactory*>(object)->QueryInterface(IID_IUnknown, &viaFactory), S_OK);
  EXPECT_EQ(viaFactory, unknown) << "IUnknown must be the same pointer whichever interface is asked";

  void* factory = nullptr;
  ASSERT_EQ(sink->QueryInterface(IID_IClassFactory, &factory), S_OK);
  EXPECT_EQ(factory, static_cast<IClassFactory*>(object));
  void* adviseSink = nullptr;
  ASSERT_EQ(sink->QueryInterface(IID_IAdviseSink, &adviseSink), S_OK);
  EXPECT_EQ(adviseSink, sink);

  void* other = &deleted;
  EXPECT_EQ(sink->QueryInterface(IID_IDataObject, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(sink->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

  // One reference from new and one for each of the four answers.
  EXPECT_EQ(sink->AddRef(), 6u);
  for (ULONG left = 5; left > 0; --left) {
    EXPECT_EQ(sink->Release(), left);
    EXPECT_FALSE(deleted);
  }
  EXPECT_EQ(sink->Release(), 0u);
  EXPECT_TRUE(deleted);
}

TEST(ComObjectTest, ReferencesTakenAndGivenBackOnManyThreadsDeleteItOnceAtTheEnd) {
  bool deleted = false;
  auto* object = new TwoFaced(deleted);
  IAdviseSink* sink = object;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([sink] {
      for (int i = 0; i < 10000; ++i) {
        sink->AddRef();
        sink->Release();
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(deleted);
  EXPECT_EQ(sink->Release(), 0u);
  EXPECT_TRUE(deleted);
}

}  // namespace
}  // namespace velkaro::opc::com
