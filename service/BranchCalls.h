#pragma once
// The branch directory: the local branch.ini (Config folder) refreshed from
// the web server's list, and the branches of one province.
//
// branch.ini: [VERSION] version = the version of the last list downloaded;
// [MY] id0 = the branch of the last typed login; one section per region group
// with "id0", "id1", ... = branch id + "," + label, up to an empty value.
#include <string>
#include <utility>
#include <vector>

struct Branch {
    std::string branchNo;
    std::string branchId;
    std::string branchName;
};

// True exactly when the server answers "true": it has a newer list.
bool GetBranchVersion(std::string version);
// Downloads the list and writes its groups, then its version, into
// branch.ini. False when nothing usable came or a write failed; the version
// is then left as it was, so the next update asks again.
bool DownloadLastBranch();
// The branches of a province; empty on any failure.
std::vector<Branch> GetBranchListForKQ(std::string provinceId);

// One group of branch.ini as (branch id, label) pairs: read from id0 up to
// id199, ending at the first empty value or value without a comma. The label
// is all after the first comma.
std::vector<std::pair<std::string, std::string>> ReadBranchGroup(const std::string& group);
