#pragma once
// A device class as the TV API exports them: whole, with its vtable and type information, beside
// one C function; and a helper that must stay inside the library.

namespace tvsfixture {

class ExportedWhole {
  public:
    explicit ExportedWhole(int start);
    virtual ~ExportedWhole();
    virtual int Next();
    int Value() const;

  private:
    int value_;
};

int internalHelper(int v);

}  // namespace tvsfixture

extern "C" int tvsFixtureValue(void);
