# Packs what `cmake --install` lays out into the Windows installer:
#   cmake -DBUILD=<build folder> -DSTAGE=<empty folder> -DSTRIP=<strip> -DMAKENSIS=<makensis>
#         -DVERSION=2.0.8 -DVERSION4=2.0.8.20008 -DSCRIPT=<installer.nsi> -DICON=<.ico>
#         -DOUTFILE=<Velmora-Setup-2.0.8.exe> -P velmora_win_installer.cmake
file(REMOVE_RECURSE ${STAGE})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${STAGE}
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
# The mingw build's DLLs carry their symbols; an installation has no use for them.
if(STRIP)
  file(GLOB_RECURSE binaries ${STAGE}/*.exe ${STAGE}/*.dll)
  execute_process(COMMAND ${STRIP} --strip-unneeded ${binaries} COMMAND_ERROR_IS_FATAL ANY)
endif()
execute_process(COMMAND ${MAKENSIS} -V2 -WX -DVERSION=${VERSION} -DVERSION4=${VERSION4}
                        -DPAYLOAD=${STAGE} -DICON=${ICON} -DOUTFILE=${OUTFILE} ${SCRIPT}
                COMMAND_ERROR_IS_FATAL ANY)
