# The GoogleTest suites that hold tests taking many seconds under the sanitizers: CTest labels
# them "slow". CI runs them; a quick local loop leaves them out with `ctest -LE slow`.
set(quib_slow_suites
  PackageJsonRead
  ZipContainerWriter
  AroundTheEntryLimit/ManyMembers
  AroundFourGiB/Zip64Plans
  PngXmpPacket
  DamagedTiffFixtures
  ManifestAt64MiB
  PackageLimitsAt64MiB)
