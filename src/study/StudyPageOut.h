#pragma once

#include "report/StudyPage.h"
#include "study/StudyTables.h"

#include <string>
#include <vector>

namespace sonotouch {

/// The study page's data from the gathered runs: a group per motion, seed, participant and
/// session, its lanes in the study's order of the conditions; the measures of study.csv.
StudyPageData StudyPageDataOf(const Study& study, const std::vector<GatheredRun>& runs);

/// Writes `dir`/study.html.
void WriteStudyPage(const Study& study, const std::vector<GatheredRun>& runs, const std::string& dir);

} // namespace sonotouch
