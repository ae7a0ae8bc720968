#pragma once
// Dynamic creation: a class record that makes a default-constructed object of its class,
// so that a derived class can be named where the base class would be created.

namespace orvane {

struct RuntimeClass;

class CObject {
  public:
    virtual ~CObject() = default;
    virtual const RuntimeClass* GetRuntimeClass() const = 0;
};

struct RuntimeClass {
    const char* className;
    CObject* (*createObject)();  // null for classes that cannot be created by name

    CObject* CreateObject() const { return createObject ? createObject() : nullptr; }
};

}  // namespace orvane
