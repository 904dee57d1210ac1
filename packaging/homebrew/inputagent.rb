# Homebrew formula: builds the agent from its release source tarball with
# CMake, for the Mac's own architecture (Homebrew's builds are per
# architecture; tools/package makes the universal program).
# Not tried yet: no Mac was at hand.  Before publishing, replace the values
# marked PLACEHOLDER: the home page, the release tarball's address and its
# SHA-256 (`shasum -a 256 inputagent-X.Y.Z.tar.gz`).
class Inputagent < Formula
  desc "Synthesise real input from JSON commands on standard input"
  homepage "https://example.invalid/inputagent" # PLACEHOLDER
  url "https://example.invalid/inputagent-0.1.0.tar.gz" # PLACEHOLDER
  sha256 "0000000000000000000000000000000000000000000000000000000000000000" # PLACEHOLDER
  license "MIT"

  depends_on "boost" => :build # Boost.JSON, compiled in from its headers
  depends_on "cmake" => :build
  depends_on :macos

  # The release sources that CMakeLists.txt would otherwise download, pinned
  # by the same hashes: Homebrew builds without network.
  resource "utf8proc" do
    url "https://github.com/JuliaStrings/utf8proc/archive/refs/tags/v2.8.0.tar.gz"
    sha256 "a0a60a79fe6f6d54e7d411facbfcc867a6e198608f2cd992490e46f04b1bcecc"
  end

  resource "fast_float" do
    url "https://github.com/fastfloat/fast_float/archive/refs/tags/v3.9.0.tar.gz"
    sha256 "a10443e13748291709b422b2da49fc6753a1a43bf24205d4600595dfe3d811bb"
  end

  def install
    (buildpath/"deps/utf8proc").install resource("utf8proc")
    (buildpath/"deps/fast_float").install resource("fast_float")
    system "cmake", "-S", ".", "-B", "build",
                    "-DINPUTAGENT_TESTS=OFF",
                    "-DCMAKE_OSX_ARCHITECTURES=#{Hardware::CPU.arch}",
                    "-DFETCHCONTENT_FULLY_DISCONNECTED=ON",
                    "-DFETCHCONTENT_SOURCE_DIR_UTF8PROC=#{buildpath}/deps/utf8proc",
                    "-DFETCHCONTENT_SOURCE_DIR_FAST_FLOAT=#{buildpath}/deps/fast_float",
                    *std_cmake_args
    system "cmake", "--build", "build"
    system "cmake", "--install", "build"
  end

  test do
    assert_equal "inputagent #{version}", shell_output("#{bin}/inputagent --version").strip
    assert_match '"ok":', pipe_output(bin/"inputagent", "{\"cmd\":\"cursor\"}\n")
  end
end
