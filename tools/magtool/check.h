// What a reader would meet in each article: one line per problem, each
// starting with the article's name.
#pragma once
#include <string>
#include <vector>

#include "tools/magtool/issue_files.h"

namespace magtool {

std::vector<std::string> check_articles(const std::vector<Article>& articles);

}  // namespace magtool
