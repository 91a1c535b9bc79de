// Verifies a passkey registration and a later assertion with an independent WebAuthn library.
// Usage: node verify.mjs <input.json>, where the input holds
//   { "rpID", "origin",
//     "registration": { "challenge": <base64url>, "response": <RegistrationResponseJSON> },
//     "assertion":    { "challenge": <base64url>, "response": <AuthenticationResponseJSON> } }
// Prints one line per ceremony and exits 0 only when both verify.
import { readFileSync } from 'node:fs';
import { verifyRegistrationResponse, verifyAuthenticationResponse } from '@simplewebauthn/server';

const input = JSON.parse(readFileSync(process.argv[2], 'utf8'));
try {
  const registration = await verifyRegistrationResponse({
    response: input.registration.response,
    expectedChallenge: input.registration.challenge,
    expectedOrigin: input.origin,
    expectedRPID: input.rpID,
    requireUserVerification: true,
  });
  console.log(`registration verified=${registration.verified}`);
  if (!registration.verified) process.exit(1);
  const assertion = await verifyAuthenticationResponse({
    response: input.assertion.response,
    expectedChallenge: input.assertion.challenge,
    expectedOrigin: input.origin,
    expectedRPID: input.rpID,
    credential: registration.registrationInfo.credential,
    requireUserVerification: true,
  });
  console.log(`assertion verified=${assertion.verified}`);
  process.exit(assertion.verified ? 0 : 1);
} catch (error) {
  console.log(`failed: ${error.message}`);
  process.exit(1);
}
