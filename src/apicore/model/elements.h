#pragma once

// A receiver of list elements, one at a time.

namespace oxt::apicore::model {

// Receives the elements of a list of records in order, in place of the list
// holding them all: a page of records is then never held at once.
template <class E>
class Elements {
 public:
  // Forgets the elements added so far: the list is being read again.
  virtual void Clear() = 0;
  virtual void Add(E&& element) = 0;

 protected:
  ~Elements() = default;
};

}  // namespace oxt::apicore::model
