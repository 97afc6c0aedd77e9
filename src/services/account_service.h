#pragma once
// The account endpoints: e-mail sign-in, registration, password reset, profile, sign-out,
// account deletion, the new-account check and QR-code sign-in.

#include <QByteArray>
#include <optional>

#include "core/http/network_service.h"
#include "services/account_models.h"

namespace qm::services {

class AccountService {
public:
    explicit AccountService(core::NetworkService& net = core::NetworkService::instance())
        : net_(&net) {}

    template <class T>
    using Reply = QCoro::Task<core::ApiResponse<T>>;

    Reply<LoginResponseModel> login(QString email, QString password);
    // The account endpoint "register" (a reserved word here).
    Reply<LoginResponseModel> registerAccount(QString code, QString email, QString password);
    Reply<LoginResponseModel> updatePassword(QString code, QString email, QString newPassword);
    Reply<core::NoData> sendVerifyCode(QString email, EmailCodeType type);
    Reply<core::UserModel> getUserInfo();
    Reply<core::UserModel> updateUserInfo(std::optional<QString> nickName,
                                          std::optional<QByteArray> avatar);
    Reply<core::NoData> logout();
    Reply<core::NoData> deleteAccount();
    Reply<JudgeNewAccountResult> judgeNewAccount();
    Reply<QrLoginGenerateResult> generateQrLogin(QString deviceInfo);
    Reply<QrLoginStatusResult> getQrLoginStatus(QString qrId, QString qrSecret);
    Reply<core::NoData> cancelQrLogin(QString qrId, QString qrSecret);

private:
    core::NetworkService* net_;
};

}  // namespace qm::services
