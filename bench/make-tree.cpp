// make-tree: builds a synthetic directory tree of exactly COUNT entries for the
// benchmark, the same tree for the same seed on every machine.
//
//   make-tree [--seed S] [--max-depth D] COUNT DIRECTORY
//   make-tree --shape real [--seed S] COUNT DIRECTORY
//   make-tree --shape chain COUNT DIRECTORY
//   make-tree --shape folders [--fan-out F] COUNT DIRECTORY
//
// DIRECTORY is created when missing and must be empty. Every file, directory
// and symbolic link below it counts as one entry; DIRECTORY itself does not.
//
// The two other shapes test how a lister copes with an extreme, not with the
// mix: "chain" is COUNT folders, each the only entry of the one above it (a
// path of 10000 levels is far longer than PATH_MAX, so they are made relative
// to descriptors, and no full path is ever formed); "folders" is COUNT folders
// and nothing else, each of F (50) subfolders but the last one filled, level
// by level, so that most of them are empty.
//
// The default shape, "mixed", mixes:
//   - files of sizes spread from 0 to 10^9 bytes, with the unit boundaries of
//     the size column (1000, 1001, 10^6, 10^6 + 1, ...) made common; they are
//     sparse (ftruncate), so a million of them cost inodes, not disk;
//   - directories of mostly 10 to 60 entries (a few empty), down to a depth of
//     D (8), the deepest levels holding the most entries, as in real trees;
//   - symbolic links to files, to directories and to nothing at all, with
//     relative targets, so the tree means the same wherever it is built;
//   - names from 1 to 200 bytes, some hidden, some with spaces, '%' or '\',
//     about one in eight with multi-byte UTF-8;
//   - modification times spread over 2000 to 2024.
// No name holds a line feed, so a listing of the tree has one line per entry.
//
// The shape "real" is the mix of a large disk or a NAS share, for the
// benchmark at millions of entries: the same names, sizes and times, but
// smaller folders (8 to 30 entries) and few links, so that about 94 % of the
// entries are files, 5.5 % folders and 0.5 % links; and, from 500,000
// entries on, a folder of 100,000 files every 2,000,000 entries (a mail
// store, a camera's dump, a build's objects).

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kDefaultMaxDepth = 8;
constexpr uint64_t kDefaultFanOut = 50;
constexpr uint64_t kDefaultSeed = 20030115;

// How the folders of a shape fill: their own entries, the share of the
// leaves that are links and empty folders, and the large folders.
struct Profile {
	uint64_t minFanOut = 10;
	uint64_t maxFanOut = 60;
	unsigned emptyFolderPercent = 1;
	unsigned linkPercent = 6;
	// A folder of largeEntries files every largeEvery entries, the first
	// once firstLarge entries are made; none when largeEvery is 0.
	uint64_t largeEvery = 0;
	uint64_t firstLarge = 0;
	uint64_t largeEntries = 0;
};

constexpr Profile kMixedProfile {};
// The empty folders bring the folders to about 5.5 % of the entries.
constexpr Profile kRealProfile {8, 30, 1, 1, 2000000, 500000, 100000};
constexpr size_t kMaxNameBytes = 200;
constexpr size_t kTargetPoolSize = 256;
constexpr time_t kOldestTime = 946684800; // 2000-01-01
constexpr time_t kNewestTime = 1704067200; // 2024-01-01

// SplitMix64: tiny, fast and fully specified, unlike the standard library's
// distributions, whose results differ between implementations.
class Random {
public:
	explicit Random(uint64_t seed) :
		fState(seed)
	{
	}

	uint64_t Next()
	{
		uint64_t z = (fState += 0x9e3779b97f4a7c15ULL);
		z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
		z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
		return z ^ (z >> 31);
	}

	// A value in [low, high], both included.
	uint64_t Between(uint64_t low, uint64_t high) { return low + Next() % (high - low + 1); }

	// True with a probability of percent / 100.
	bool Chance(unsigned percent) { return Next() % 100 < percent; }

	template <typename T>
	const T& Pick(const std::vector<T>& values)
	{
		return values[Next() % values.size()];
	}

private:
	uint64_t fState;
};

const std::vector<std::string> kWords = {
	"report",
	"draft",
	"final",
	"backup",
	"img",
	"photo",
	"notes",
	"todo",
	"src",
	"main",
	"util",
	"config",
	"data",
	"old",
	"new",
	"test",
	"readme",
	"a",
	"x",
	"build",
	"cache",
	"index",
	"summary",
	"invoice",
	"2003",
	"v2",
	"music",
	"track",
	"Projet",
	"BeOS",
	"Tracker",
	"listing",
	"copy of",
	"ToDo",
	"IMG",
	"archive",
	"q",
	"tmp",
	"lib",
	"doc",
};

// Words with multi-byte UTF-8: two-, three- and four-byte sequences.
const std::vector<std::string> kUtf8Words = {
	"été",
	"Straße",
	"café",
	"naïve",
	"résumé",
	"Ωμέγα",
	"файл",
	"日本語",
	"データ",
	"ファイル",
	"한국어",
	"中文目录",
	"Ünïcödé",
	"emoji📁",
	"🎵",
	"ñandú",
	"Łódź",
	"øre",
};

const std::vector<std::string> kSeparators = {"-", "_", " ", ".", ""};

const std::vector<std::string> kExtensions = {
	"",
	".txt",
	".c",
	".h",
	".cpp",
	".jpg",
	".png",
	".tar.gz",
	".mp3",
	".pdf",
	".html",
	".o",
	".zip",
	".md",
	".json",
};

// Sizes on either side of the size column's unit boundaries.
const std::vector<off_t> kSpecialSizes = {
	0,
	1,
	999,
	1000,
	1001,
	999999,
	1000000,
	1000001,
	999999999,
	1000000000,
};

enum class EntryKind {
	File,
	Directory,
	Link
};

struct Counts {
	uint64_t files = 0;
	uint64_t directories = 0;
	uint64_t linksToFiles = 0;
	uint64_t linksToDirectories = 0;
	uint64_t danglingLinks = 0;
	uint64_t utf8Names = 0;
	uint64_t largeFolders = 0;
	int maxDepth = 0;
};

std::string Base36(uint64_t value)
{
	static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
	std::string text;
	do {
		text.insert(text.begin(), kDigits[value % 36]);
		value /= 36;
	} while (value != 0);
	return text;
}

// Cuts text to at most maxBytes without splitting a UTF-8 sequence.
void TruncateUtf8(std::string& text, size_t maxBytes)
{
	if (text.size() <= maxBytes)
		return;
	size_t end = maxBytes;
	while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
		end--;
	text.resize(end);
}

class TreeBuilder {
public:
	TreeBuilder(std::string root, uint64_t seed, int maxDepth, const Profile& profile) :
		fRoot(std::move(root)),
		fRandom(seed),
		fMaxDepth(maxDepth),
		fProfile(profile),
		fNextLarge(profile.largeEvery != 0 ? profile.firstLarge : UINT64_MAX)
	{
	}

	bool Build(uint64_t count) { return Fill("", 0, count); }
	const Counts& Totals() const { return fCounts; }

private:
	bool Fill(const std::string& relativePath, int depth, uint64_t budget);
	uint64_t SubdirectoriesFor(uint64_t below, int levelsLeft);
	std::vector<uint64_t> Split(uint64_t total, uint64_t parts);
	bool MakeEntry(const std::string& relativePath, int depth, uint64_t& nextIndex, EntryKind kind,
		uint64_t subtreeBudget);
	EntryKind ChooseLeafKind(int depth);
	std::string MakeName(uint64_t index, EntryKind kind);
	off_t ChooseSize();
	time_t ChooseTime();
	int MakeFile(const std::string& path, const std::string& relative);
	int MakeDirectory(const std::string& path, const std::string& relative, int depth);
	int MakeLink(const std::string& path, int parentDepth);
	void Remember(std::vector<std::string>& pool, const std::string& relative);

	std::string fRoot;
	Random fRandom;
	int fMaxDepth;
	Profile fProfile;
	// Entries made so far, and where the next large folder is due.
	uint64_t fMade = 0;
	uint64_t fNextLarge;
	std::vector<std::string> fFileTargets;
	std::vector<std::string> fDirectoryTargets;
	Counts fCounts;
};

// Makes exactly budget entries below the directory at relativePath (depth 0
// being the root), depth first. The directory gets 10 to 60 entries of its
// own (as the profile says), or a large folder's when one is due; what is left of the budget is shared, unevenly, among as many of them
// made subdirectories as it takes for the shares to fit in the levels that
// remain above the depth limit. A directory at the limit takes its whole
// budget.
bool TreeBuilder::Fill(const std::string& relativePath, int depth, uint64_t budget)
{
	if (budget == 0)
		return true;
	int levelsLeft = fMaxDepth - depth;
	uint64_t entries =
		std::min<uint64_t>(budget, fRandom.Between(fProfile.minFanOut, fProfile.maxFanOut));
	uint64_t subdirectories = 0;
	bool large = depth > 0 && fMade >= fNextLarge && budget > fProfile.largeEntries;
	if (large) {
		// Its own entries all files, its folders' shares the rest.
		fNextLarge += fProfile.largeEvery;
		fCounts.largeFolders++;
		entries = fProfile.largeEntries;
		subdirectories = std::min<uint64_t>(fProfile.maxFanOut, budget - entries);
		entries += subdirectories;
	} else if (levelsLeft <= 0) {
		entries = budget;
	} else if (budget > entries) {
		subdirectories = SubdirectoriesFor(budget - entries, levelsLeft);
		entries = std::max(entries, subdirectories);
	}
	std::vector<uint64_t> shares = Split(budget - entries, subdirectories);

	// Selection sampling spreads the subdirectories among the other entries.
	uint64_t nextIndex = 0;
	size_t share = 0;
	for (uint64_t i = 0; i < entries; i++) {
		uint64_t slotsLeft = entries - i;
		uint64_t subdirectoriesLeft = subdirectories - share;
		bool subdirectory = fRandom.Next() % slotsLeft < subdirectoriesLeft;
		EntryKind kind = subdirectory ? EntryKind::Directory
			: large                   ? EntryKind::File
									  : ChooseLeafKind(depth);
		uint64_t subtree = subdirectory ? shares[share++] : 0;
		if (!MakeEntry(relativePath, depth, nextIndex, kind, subtree))
			return false;
	}
	return true;
}

// The least number s of subdirectories for which s^levelsLeft directories of
// an average fan-out hold the entries still owed.
uint64_t TreeBuilder::SubdirectoriesFor(uint64_t below, int levelsLeft)
{
	uint64_t averageFanOut = (fProfile.minFanOut + fProfile.maxFanOut) / 2;
	for (uint64_t s = 1;; s++) {
		uint64_t capacity = averageFanOut;
		for (int level = 0; level < levelsLeft && capacity < below; level++)
			capacity *= s;
		if (capacity >= below)
			return std::min(s, below);
	}
}

// Splits total into parts random, uneven shares (up to a hundredfold apart).
std::vector<uint64_t> TreeBuilder::Split(uint64_t total, uint64_t parts)
{
	std::vector<uint64_t> shares(parts, 0);
	if (parts == 0)
		return shares;
	std::vector<uint64_t> weights(parts);
	uint64_t weightSum = 0;
	for (uint64_t& weight : weights) {
		weight = fRandom.Between(1, 100);
		weightSum += weight;
	}
	uint64_t given = 0;
	for (uint64_t i = 0; i < parts; i++) {
		shares[i] = total / weightSum * weights[i] + total % weightSum * weights[i] / weightSum;
		given += shares[i];
	}
	shares[fRandom.Next() % parts] += total - given;
	return shares;
}

EntryKind TreeBuilder::ChooseLeafKind(int depth)
{
	uint64_t roll = fRandom.Next() % 100;
	if (roll < fProfile.emptyFolderPercent && depth < fMaxDepth)
		return EntryKind::Directory; // an empty one
	if (roll >= 100 - fProfile.linkPercent)
		return EntryKind::Link;
	return EntryKind::File;
}

// Every name ends in a number unique to its directory, but the words before
// it may end in digits too, so two names can still meet; then another name is
// drawn. The retries come from the same random sequence, so the tree stays the
// same for a seed.
bool TreeBuilder::MakeEntry(const std::string& relativePath, int depth, uint64_t& nextIndex,
	EntryKind kind, uint64_t subtreeBudget)
{
	for (;;) {
		std::string name = MakeName(nextIndex++, kind);
		std::string relative = relativePath.empty() ? name : relativePath + "/" + name;
		std::string path = fRoot + "/" + relative;
		int error = 0;
		switch (kind) {
			case EntryKind::File:
				error = MakeFile(path, relative);
				break;
			case EntryKind::Directory:
				error = MakeDirectory(path, relative, depth + 1);
				break;
			case EntryKind::Link:
				error = MakeLink(path, depth);
				break;
		}
		if (error == EEXIST)
			continue;
		if (error != 0) {
			fprintf(stderr, "make-tree: cannot make %s: %s\n", path.c_str(), strerror(error));
			return false;
		}
		fMade++;
		if (std::any_of(name.begin(), name.end(), [](char c) { return c & 0x80; }))
			fCounts.utf8Names++;
		return kind != EntryKind::Directory || Fill(relative, depth + 1, subtreeBudget);
	}
}

std::string TreeBuilder::MakeName(uint64_t index, EntryKind kind)
{
	std::string name;
	if (fRandom.Chance(3))
		name.push_back('.');
	bool utf8 = fRandom.Chance(12);
	int words = static_cast<int>(fRandom.Between(0, 3));
	if (fRandom.Chance(4))
		words = static_cast<int>(fRandom.Between(8, 30)); // a long name
	for (int w = 0; w < words; w++) {
		name += (utf8 && (w == 0 || fRandom.Chance(40))) ? fRandom.Pick(kUtf8Words)
														 : fRandom.Pick(kWords);
		name += fRandom.Pick(kSeparators);
	}
	if (utf8 && words == 0)
		name += fRandom.Pick(kUtf8Words);
	if (fRandom.Chance(1))
		name += fRandom.Chance(50) ? "100%" : "back\\slash";
	TruncateUtf8(name, kMaxNameBytes - 24);
	name += Base36(index);
	if (kind == EntryKind::File)
		name += fRandom.Pick(kExtensions);
	else if (kind == EntryKind::Link)
		name += fRandom.Chance(50) ? ".lnk" : "";
	return name;
}

// A tenth of the sizes sit on a unit boundary; the rest are spread evenly over
// the orders of magnitude from 1 byte to 1 GB, as real trees are.
off_t TreeBuilder::ChooseSize()
{
	if (fRandom.Chance(10))
		return fRandom.Pick(kSpecialSizes);
	uint64_t digits = fRandom.Between(1, 9);
	uint64_t low = 1;
	for (uint64_t d = 1; d < digits; d++)
		low *= 10;
	return static_cast<off_t>(fRandom.Between(low, low * 10 - 1));
}

time_t TreeBuilder::ChooseTime()
{
	return static_cast<time_t>(fRandom.Between(kOldestTime, kNewestTime));
}

// The Make functions return 0 or the errno of the call that failed.
int TreeBuilder::MakeFile(const std::string& path, const std::string& relative)
{
	int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
	if (fd < 0)
		return errno;
	off_t size = ChooseSize();
	timespec times[2] = {{ChooseTime(), 0}, {ChooseTime(), 0}};
	int error = (ftruncate(fd, size) == 0 && futimens(fd, times) == 0) ? 0 : errno;
	close(fd);
	if (error != 0)
		return error == EEXIST ? EIO : error;
	fCounts.files++;
	Remember(fFileTargets, relative);
	return 0;
}

int TreeBuilder::MakeDirectory(const std::string& path, const std::string& relative, int depth)
{
	if (mkdir(path.c_str(), 0755) != 0)
		return errno;
	fCounts.directories++;
	fCounts.maxDepth = std::max(fCounts.maxDepth, depth);
	Remember(fDirectoryTargets, relative);
	return 0;
}

// Targets are relative ("../../a/b"), climbing from the link's directory to
// the root, so the links resolve the same wherever the tree is built.
int TreeBuilder::MakeLink(const std::string& path, int parentDepth)
{
	std::string up;
	for (int d = 0; d < parentDepth; d++)
		up += "../";
	std::string target;
	uint64_t* counter = &fCounts.danglingLinks;
	uint64_t roll = fRandom.Next() % 100;
	if (roll < 40 && !fFileTargets.empty()) {
		target = up + fRandom.Pick(fFileTargets);
		counter = &fCounts.linksToFiles;
	} else if (roll < 75 && !fDirectoryTargets.empty()) {
		target = up + fRandom.Pick(fDirectoryTargets);
		counter = &fCounts.linksToDirectories;
	} else {
		target = up + "missing/" + Base36(fRandom.Next());
	}
	if (symlink(target.c_str(), path.c_str()) != 0)
		return errno;
	(*counter)++;
	timespec times[2] = {{ChooseTime(), 0}, {ChooseTime(), 0}};
	utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
	return 0;
}

// Keeps a small, ever-changing sample of the entries made so far as link
// targets, without holding a million paths.
void TreeBuilder::Remember(std::vector<std::string>& pool, const std::string& relative)
{
	if (pool.size() < kTargetPoolSize)
		pool.push_back(relative);
	else if (fRandom.Chance(12))
		pool[fRandom.Next() % pool.size()] = relative;
}

// The chain's folders all have the same short name: the point is the depth.
constexpr char kChainName[] = "d";

// A chain of count folders below root. Each level's descriptor replaces the
// one above it, so the depth costs neither descriptors nor path length.
bool BuildChain(const std::string& root, uint64_t count)
{
	int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0) {
		fprintf(stderr, "make-tree: cannot open %s: %s\n", root.c_str(), strerror(errno));
		return false;
	}
	for (uint64_t level = 1; level <= count; level++) {
		int child = -1;
		if (mkdirat(fd, kChainName, 0755) == 0)
			child = openat(fd, kChainName, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
		int error = errno;
		close(fd);
		if (child < 0) {
			fprintf(stderr, "make-tree: cannot make the folder at level %llu: %s\n",
				static_cast<unsigned long long>(level), strerror(error));
			return false;
		}
		fd = child;
	}
	close(fd);
	return true;
}

// count folders below root, breadth first: each folder taken from the queue
// gets fanOut subfolders (the last one what is left), so every level is full
// before the next one starts and the paths stay short. empty is set to the
// number of folders left without subfolders.
bool BuildFolders(const std::string& root, uint64_t count, uint64_t fanOut, uint64_t& empty)
{
	std::vector<std::string> queue = {root};
	uint64_t made = 0;
	size_t next = 0;
	for (; made < count; next++) {
		std::string parent = queue[next];
		for (uint64_t i = 0; i < fanOut && made < count; i++, made++) {
			std::string path = parent + "/" + Base36(i);
			if (mkdir(path.c_str(), 0755) != 0) {
				fprintf(stderr, "make-tree: cannot make %s: %s\n", path.c_str(), strerror(errno));
				return false;
			}
			queue.push_back(std::move(path));
		}
	}
	empty = count - (next > 0 ? next - 1 : 0); // the root is no entry
	return true;
}

bool IsEmptyDirectory(const char* path)
{
	DIR* directory = opendir(path);
	if (directory == nullptr)
		return false;
	bool empty = true;
	while (dirent* entry = readdir(directory)) {
		if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) {
			empty = false;
			break;
		}
	}
	closedir(directory);
	return empty;
}

int Usage()
{
	fprintf(stderr,
		"usage: make-tree [--seed S] [--max-depth D] COUNT DIRECTORY\n"
		"       make-tree --shape real [--seed S] [--max-depth D] COUNT DIRECTORY\n"
		"       make-tree --shape chain COUNT DIRECTORY\n"
		"       make-tree --shape folders [--fan-out F] COUNT DIRECTORY\n");
	return 2;
}

bool ParseNumber(const char* text, uint64_t& value)
{
	char* end = nullptr;
	errno = 0;
	value = strtoull(text, &end, 10);
	return errno == 0 && end != text && *end == '\0' && text[0] != '-';
}

} // namespace

int main(int argc, char** argv)
{
	uint64_t seed = kDefaultSeed;
	uint64_t maxDepth = kDefaultMaxDepth;
	uint64_t fanOut = kDefaultFanOut;
	std::string_view shape = "mixed";
	bool mixedOptions = false;
	bool fanOutGiven = false;
	std::vector<const char*> positional;
	for (int i = 1; i < argc; i++) {
		std::string_view arg = argv[i];
		if ((arg == "--seed" || arg == "--max-depth") && i + 1 < argc) {
			if (!ParseNumber(argv[++i], arg == "--seed" ? seed : maxDepth))
				return Usage();
			mixedOptions = true;
		} else if (arg == "--fan-out" && i + 1 < argc) {
			if (!ParseNumber(argv[++i], fanOut) || fanOut < 1)
				return Usage();
			fanOutGiven = true;
		} else if (arg == "--shape" && i + 1 < argc) {
			shape = argv[++i];
			if (shape != "mixed" && shape != "real" && shape != "chain" && shape != "folders")
				return Usage();
		} else if (arg.starts_with("-") && arg.size() > 1) {
			return Usage();
		} else {
			positional.push_back(argv[i]);
		}
	}
	uint64_t count = 0;
	if (positional.size() != 2 || !ParseNumber(positional[0], count) || maxDepth < 1)
		return Usage();
	// An option that the shape would ignore is a mistake worth saying.
	bool mixedLike = shape == "mixed" || shape == "real";
	if ((mixedOptions && !mixedLike) || (fanOutGiven && shape != "folders"))
		return Usage();

	std::string root = positional[1];
	while (root.size() > 1 && root.back() == '/')
		root.pop_back();
	if (mkdir(root.c_str(), 0755) != 0 && errno != EEXIST) {
		fprintf(stderr, "make-tree: cannot make %s: %s\n", root.c_str(), strerror(errno));
		return 1;
	}
	if (!IsEmptyDirectory(root.c_str())) {
		fprintf(stderr, "make-tree: %s is not an empty directory\n", root.c_str());
		return 1;
	}

	if (shape == "chain") {
		if (!BuildChain(root, count))
			return 1;
		printf("%llu entries: a chain of %llu folders\n", static_cast<unsigned long long>(count),
			static_cast<unsigned long long>(count));
		return 0;
	}
	if (shape == "folders") {
		uint64_t empty = 0;
		if (!BuildFolders(root, count, fanOut, empty))
			return 1;
		printf("%llu entries: folders of %llu subfolders, %llu of them empty\n",
			static_cast<unsigned long long>(count), static_cast<unsigned long long>(fanOut),
			static_cast<unsigned long long>(empty));
		return 0;
	}

	TreeBuilder builder(root, seed, static_cast<int>(maxDepth),
		shape == "real" ? kRealProfile : kMixedProfile);
	if (!builder.Build(count))
		return 1;
	const Counts& c = builder.Totals();
	printf("%llu entries: %llu files, %llu directories, %llu links (%llu to files, %llu to "
		   "directories, %llu dangling), %llu UTF-8 names, %llu large folders, depth %d\n",
		static_cast<unsigned long long>(count), static_cast<unsigned long long>(c.files),
		static_cast<unsigned long long>(c.directories),
		static_cast<unsigned long long>(c.linksToFiles + c.linksToDirectories + c.danglingLinks),
		static_cast<unsigned long long>(c.linksToFiles),
		static_cast<unsigned long long>(c.linksToDirectories),
		static_cast<unsigned long long>(c.danglingLinks),
		static_cast<unsigned long long>(c.utf8Names),
		static_cast<unsigned long long>(c.largeFolders), c.maxDepth);
	return 0;
}
