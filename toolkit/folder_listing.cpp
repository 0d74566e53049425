// The typed folder listing a stand-in file system gets without writing its
// own: every name its pattern listing gives, typed by its attribute value.
#include "toolkit/files.h"

namespace toolkit {
namespace {

constexpr int kEverything = kFolder | kHidden | kSystem;

class ListingByAttributes final : public FolderListing {
 public:
  ListingByAttributes(FileSystem& files, std::string folder, std::unique_ptr<DirectoryListing> names)
      : files_(files), folder_(std::move(folder)), names_(std::move(names)) {}

  std::optional<FolderIdentity> Identity(const std::optional<FolderIdentity>&) const override { return std::nullopt; }

  DirectoryListing::Step Next(FolderEntry& entry) override {
    for (;;) {
      const auto step = names_->Next(entry.name);
      if (step != DirectoryListing::Step::kName) return step;
      if (entry.name == "." || entry.name == "..") continue;
      const auto attributes = files_.AttributesOf(folder_ + entry.name);
      // Gone since the folder was read: not listed.
      if (!attributes) continue;
      entry.attributes = *attributes;
      entry.type = (*attributes & kFolder) ? EntryType::kFolder : (*attributes & kSystem) ? EntryType::kOther : EntryType::kFile;
      return step;
    }
  }

 private:
  FileSystem& files_;
  std::string folder_;
  std::unique_ptr<DirectoryListing> names_;
};

}  // namespace

std::unique_ptr<FolderListing> FileSystem::ListFolder(const std::string& folder) {
  std::string prefix = folder;
  if (prefix.empty() || prefix.back() != '/') prefix += '/';
  auto names = List(prefix + "*.*", kEverything);
  if (!names) return nullptr;
  return std::make_unique<ListingByAttributes>(*this, std::move(prefix), std::move(names));
}

}  // namespace toolkit
