#pragma once
// Lends the register to report scripts ("ECRDriver()") when the installation's switch
// ECR_DRIVER_INSTALLED is on, and takes it back when it is off; run after each connect, so that
// it follows the database in use. Service commands need the right "ecr_service".

class TbuDBConnection;

void ApplyECRScripting(TbuDBConnection *ADB);
