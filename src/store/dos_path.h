// DOS-form names of host paths: "C:\HOME\USER\WORK" for /home/user/work.
#pragma once

#include <string>

namespace kelp {

// The current directory of the process in DOS form.
std::string dos_current_directory();
// A host path in DOS form (drive C: is the host root unless a drive maps it).
std::string dos_form_of(const std::string& host_path);

}  // namespace kelp
