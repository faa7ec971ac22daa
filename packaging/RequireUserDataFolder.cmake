message(FATAL_ERROR "A package needs -DCORVELA_USER_DATA_FOLDER=ON (data.db in the user's data folder); "
  "build it with tools/package.sh")
