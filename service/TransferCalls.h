#pragma once
// Files and screenshots through the file server.
#include <string>

#include "service/HttpTransport.h"

// The picture's base name; "" when the upload failed.
std::string UploadScreenshot(std::string localPath);
// The server's answer in ANSI: the name it keeps the file under, "" or
// "error" when the upload failed.
std::string UploadFileForYwzx(std::string localPath, const TransferProgress& progress);
std::string UploadFileForKhjl(std::string localPath, const TransferProgress& progress);
std::string UploadFile(std::string url, std::string localPath, const TransferProgress& progress);

// The local path written in the user's Image folder; "" when the name is no
// screenshot name (eight digits first, an image extension last), no free
// local name was found or the transfer failed.
std::string DownloadScreenshot(std::string name);
// The file as announced (with the server's 15-character prefix), saved in the
// user's FileRecv folder under a safe name, cut short when too long for a file
// name there (both downloads); "" on failure.
std::string DownloadFile(std::string name, const TransferProgress& progress);

// The peer chooses these names, so only a plain base name may become a local
// file name: the part after the last \ or /, refused (empty result) when it
// holds "..", ":", a control character or a character Windows forbids, is a
// reserved device name or ends in a dot or blank.
std::string SafeBaseName(const std::string& name);
