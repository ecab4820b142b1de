#pragma once

#include <cstddef>
#include <limits>
#include <span>

#include "layer-core/effect_model/effect_parameter.h"
#include "layer-core/effect_model/effect_value.h"

namespace quib {

// One value per parameter of a program, read without copying: a list of supplied values,
// or the parameters' defaults; either with one slot seen as holding another value.
class ParameterValues {
 public:
  explicit ParameterValues(std::span<const EffectValue> values) : values_(values) {}
  explicit ParameterValues(std::span<const EffectParameter> parameters)
      : parameters_(parameters), defaults_(true) {}

  // The same values with the slot `index` holding `value`, which must outlive the view.
  ParameterValues replacing(std::size_t index, const EffectValue& value) const {
    ParameterValues view = *this;
    view.replaced_ = index;
    view.replacement_ = &value;
    return view;
  }

  std::size_t size() const { return defaults_ ? parameters_.size() : values_.size(); }
  const EffectValue& operator[](std::size_t index) const {
    if (index == replaced_) return *replacement_;
    return defaults_ ? parameters_[index].default_value : values_[index];
  }

 private:
  std::span<const EffectValue> values_;
  std::span<const EffectParameter> parameters_;
  bool defaults_ = false;
  std::size_t replaced_ = std::numeric_limits<std::size_t>::max();
  const EffectValue* replacement_ = nullptr;
};

}  // namespace quib
