// Writing icnsmake's outputs, every one checked before any is committed.
#ifndef ICNSPACK_MAKE_WRITING_H_
#define ICNSPACK_MAKE_WRITING_H_

#include <string>
#include <vector>

#include "make_plan.h"
#include "make_source.h"
#include "make_targets.h"

// Writes every target from plan and source, each checked as icnsunpack -t
// would check it, and only then commits them all: a failure leaves every
// target as it was. False after printing why.
bool WriteTargets(const Plan& plan, const Source& source,
                  const std::vector<Target>& targets,
                  const std::string& icon_name);

#endif  // ICNSPACK_MAKE_WRITING_H_
